import { act, cleanup, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SipProvider } from './SipProvider';
import { useSip } from './SipContext';

const CONTRACT = [
  'registrationState',
  'callState',
  'callerName',
  'callerNumber',
  'directoryCaller',
  'currentNumber',
  'setCurrentNumber',
  'callDuration',
  'isMuted',
  'isOnSpeaker',
  'isOnHold',
  'isHeldByFarEnd',
  'callEndReason',
  'callNotes',
  'setCallNotes',
  'history',
  'contacts',
  'sipConfig',
  'updateConfig',
  'registerSip',
  'unregisterSip',
  'activateDevice',
  'registerPushToken',
  'makeCall',
  'answerCall',
  'hangupCall',
  'sendDtmf',
  'toggleMute',
  'toggleSpeaker',
  'toggleHold',
  'clearHistory',
  'addContact',
  'deleteContact',
  'updateContact',
  'importContacts',
  'alertMessage',
  'setAlertMessage',
  'dialpadTonesEnabled',
  'setDialpadTonesEnabled',
  'incomingRingtoneEnabled',
  'setIncomingRingtoneEnabled',
  'playLocalDtmfTone',
  'simulateIncomingCall',
  'otherCalls',
  'addCall',
  'resumeCall',
  'transferCall',
  'transferToCurrentCall',
  'answerWaitingCall',
  'declineWaitingCall',
  'mergeCalls',
  'transferNote',
];

let seen: string[][] = [];
function Probe() {
  const sip = useSip();
  seen.push(Object.keys(sip));
  return (
    <button onClick={() => sip.setCurrentNumber(sip.currentNumber + '1')}>
      {sip.currentNumber || 'empty'}
    </button>
  );
}

beforeEach(() => {
  localStorage.clear();
  seen = [];
  vi.spyOn(console, 'log').mockImplementation(() => {});
  // jsdom has no IndexedDB, so the browser secret store reports that it cannot save.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('hands out the 43 members in order and publishes every change', async () => {
  render(
    <SipProvider>
      <Probe />
    </SipProvider>,
  );
  expect(seen.at(-1)).toEqual(CONTRACT);
  await act(async () => screen.getByRole('button').click());
  expect(screen.getByRole('button')).toHaveTextContent('1');
});

it('keeps one engine alive under strict mode and tears it down on unmount', async () => {
  localStorage.setItem('sip_auto_register', 'true');
  localStorage.setItem(
    'sip_config',
    JSON.stringify({ username: '7', domain: 'd', websocketUrl: 'mock://x' }),
  );
  vi.useFakeTimers();
  const view = render(
    <StrictMode>
      <SipProvider>
        <Probe />
      </SipProvider>
    </StrictMode>,
  );
  expect(document.querySelectorAll('#remoteAudio')).toHaveLength(1);
  const autoRegisterLines = () =>
    vi.mocked(console.log).mock.calls.filter((call) => call[0] === 'SIP initialized in [Mock Mode]')
      .length;
  await act(async () => vi.advanceTimersByTimeAsync(3000));
  expect(autoRegisterLines()).toBe(1);
  view.unmount();
  expect(document.querySelectorAll('#remoteAudio')).toHaveLength(0);
  vi.useRealTimers();
});

it('useSip outside a provider fails with its message', () => {
  expect(() => render(<Probe />)).toThrow('useSip must be used within a SipProvider');
});
