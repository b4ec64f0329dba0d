import { PhoneOff, SlidersHorizontal } from 'lucide-react';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useRemindMe, useSipFields, useSipSelector } from '../bindings/SipContext';
import { IncomingControls, InCallControls } from './call/CallControls';
import { AddCallSheet } from './call/AddCallSheet';
import { AudioSheet } from './call/AudioSheet';
import { shortcutProps, useCallShortcuts } from './call/callShortcuts';
import { CallerProfile } from './call/CallerProfile';
import { CallTimer, useOtherCalls } from './call/CallTimes';
import { OtherCallStrip } from './call/OtherCallStrip';
import { callNoteText, callStatusText, showsDuration, UNKNOWN_CONTACT } from './call/callText';
import { DTMF_KEYS, InCallKeypad } from './call/InCallKeypad';
import { NotesDialog } from './call/NotesDialog';
import { vibrate } from './haptics';
import { useFocusHandBack } from './call/useFocusHandBack';
import './call/call.css';

const KEYBOARD_DTMF = new Set<string>(DTMF_KEYS);

interface Shown {
  name: string;
  number: string;
  status: string;
  /** Why the call ended, or that the far end holds it. */
  note: string;
}

/**
 * The overlay on which a call is watched and controlled. It slides in whenever `callState` leaves
 * "Idle"; while it slides away it keeps showing the last call's name, number and status. The running
 * times, the notes and the lists the sheets search read the contract themselves: a tick of the
 * clock or a keystroke in the notes renders them, not the screen.
 */
export function CallScreen() {
  const {
    callState,
    callerName,
    callerNumber,
    directoryCaller,
    isMuted,
    isOnSpeaker,
    isOnHold,
    isHeldByFarEnd,
    callEndReason,
    answerCall,
    hangupCall,
    toggleMute,
    toggleSpeaker,
    toggleHold,
    sendDtmf,
    transferNote,
    addCall,
    resumeCall,
    transferCall,
    transferToCurrentCall,
    answerWaitingCall,
    declineWaitingCall,
    mergeCalls,
  } = useSipFields(
    'callState',
    'callerName',
    'callerNumber',
    'directoryCaller',
    'isMuted',
    'isOnSpeaker',
    'isOnHold',
    'isHeldByFarEnd',
    'callEndReason',
    'answerCall',
    'hangupCall',
    'toggleMute',
    'toggleSpeaker',
    'toggleHold',
    'sendDtmf',
    'transferNote',
    'addCall',
    'resumeCall',
    'transferCall',
    'transferToCurrentCall',
    'answerWaitingCall',
    'declineWaitingCall',
    'mergeCalls',
  );
  const otherCalls = useOtherCalls();
  const hasNotes = useSipSelector((api) => api.callNotes.trim() !== '');
  const remindMe = useRemindMe();
  // The directory's name, once it answers, for a caller no contact names.
  const partyName = directoryCaller?.number === callerNumber ? directoryCaller.name : callerName;
  // A call put aside keeps the screen up after the current one is over.
  const idle = callState === 'Idle' && otherCalls.length === 0;
  const answered = callState === 'Active' || callState === 'Held';
  const noCurrentCall = callState === 'Idle' || callState === 'Ended';
  const overlay = useRef<HTMLDivElement>(null);
  useFocusHandBack(overlay, !idle);
  const [keypadOpen, setKeypadOpen] = useState(false);
  const [sentDigits, setSentDigits] = useState('');
  const [notesOpen, setNotesOpen] = useState(false);
  const [addCallOpen, setAddCallOpen] = useState(false);
  const [audioOpen, setAudioOpen] = useState(false);
  const [shown, setShown] = useState<Shown>({
    name: partyName || UNKNOWN_CONTACT,
    number: callerNumber,
    status: '',
    note: '',
  });

  // Copies of the live call, or of the call aside once no other is in progress; left as they are
  // on "Idle" so the last call stays shown.
  const heldCall = otherCalls.find((other) => other.state === 'Held');
  const merged = answered && otherCalls.some((other) => other.state === 'Active');
  const heldAside = callState === 'Idle' ? heldCall : undefined;
  const live: Shown | undefined = heldAside
    ? {
        name: heldAside.name || UNKNOWN_CONTACT,
        number: heldAside.number,
        status: callStatusText('Held', false),
        note: '',
      }
    : callState !== 'Idle'
      ? {
          name: partyName || UNKNOWN_CONTACT,
          number: callerNumber,
          status: callStatusText(callState, isMuted, merged),
          note: transferNote ?? callNoteText(callState, callEndReason, isHeldByFarEnd),
        }
      : undefined;
  if (
    live &&
    (live.name !== shown.name ||
      live.number !== shown.number ||
      live.status !== shown.status ||
      live.note !== shown.note)
  ) {
    setShown(live);
  } else if (noCurrentCall && audioOpen) {
    setAudioOpen(false);
  } else if (idle && (keypadOpen || sentDigits || addCallOpen)) {
    setKeypadOpen(false);
    setSentDigits('');
    setAddCallOpen(false);
  }

  const sendDigit = (key: string) => {
    setSentDigits((digits) => digits + key);
    vibrate(20);
    sendDtmf(key);
  };

  const onKeyboardDigit = useEffectEvent((event: KeyboardEvent) => {
    if (document.activeElement instanceof HTMLInputElement) return;
    if (!KEYBOARD_DTMF.has(event.key)) return;
    event.preventDefault();
    sendDigit(event.key);
  });

  useCallShortcuts(callState, {
    answer: answerCall,
    end: hangupCall,
    mute: toggleMute,
    hold: toggleHold,
  });

  const keyboardDtmf = callState === 'Active' && keypadOpen;
  useEffect(() => {
    if (!keyboardDtmf) return;
    const listener = (event: KeyboardEvent) => onKeyboardDigit(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, [keyboardDtmf]);

  const incoming = callState === 'Incoming';
  const compactCaller =
    shown.name && shown.name !== shown.number && shown.name !== UNKNOWN_CONTACT ? (
      <>
        <span className="compact-caller-name">{shown.name}</span>
        <span className="compact-caller-number">{shown.number}</span>
      </>
    ) : (
      <span className="compact-caller-name">{shown.number || 'Unknown'}</span>
    );

  return (
    <div
      ref={overlay}
      className={`call-screen-overlay ${idle ? 'call-screen-hidden' : 'call-screen-visible'}`}
      tabIndex={-1}
      role="region"
      aria-label="Call"
      aria-hidden={idle}
      inert={idle}
    >
      {!noCurrentCall && (
        <button
          type="button"
          className="icon-button call-audio-button"
          aria-label="Call Audio"
          title="Call Audio: microphone, speaker and processing"
          onClick={() => setAudioOpen(true)}
        >
          <SlidersHorizontal size={20} aria-hidden="true" />
        </button>
      )}
      <header className="call-header">
        {/* Steady, not pulsing: a dimmed status would be hard to read; the rings pulse instead. */}
        <p className="call-status" role="status">
          {shown.status}
        </p>
        {shown.note && (
          <p className="call-note" data-testid="call-note">
            {shown.note}
          </p>
        )}
        {showsDuration(callState) && <CallTimer />}
        {keypadOpen && <div className="compact-caller animate-fade-in">{compactCaller}</div>}
      </header>

      <div key={keypadOpen ? 'keypad' : 'profile'} className="call-middle animate-fade-in">
        {keypadOpen ? (
          <InCallKeypad
            digits={sentDigits}
            onKey={sendDigit}
            onClearDigits={() => setSentDigits('')}
            onRemoveDigit={() => setSentDigits((digits) => digits.slice(0, -1))}
            onHide={() => setKeypadOpen(false)}
          />
        ) : (
          <CallerProfile
            callState={callState}
            name={shown.name}
            number={shown.number}
            ringsStill={notesOpen}
          />
        )}
      </div>

      <div key={incoming ? 'incoming' : 'in-call'} className="call-card animate-fade-in">
        {incoming ? (
          <IncomingControls onDecline={hangupCall} onAnswer={answerCall} onRemindMe={remindMe} />
        ) : (
          <>
            {otherCalls.length > 0 && (
              <OtherCallStrip
                calls={otherCalls}
                canSwap={answered}
                onResume={resumeCall}
                onMerge={mergeCalls}
                onAnswer={answerWaitingCall}
                onDecline={declineWaitingCall}
              />
            )}
            {!keypadOpen && callState !== 'Idle' && (
              <InCallControls
                isMuted={isMuted}
                isOnHold={isOnHold}
                canHold={answered && !merged}
                isOnSpeaker={isOnSpeaker}
                hasNotes={hasNotes}
                onMute={toggleMute}
                onHold={toggleHold}
                onNotes={() => setNotesOpen(true)}
                onAddCall={() => setAddCallOpen(true)}
                canAddCall={!merged}
                onTransfer={
                  answered && heldCall ? () => transferToCurrentCall(heldCall.id) : undefined
                }
                onKeypad={() => setKeypadOpen(true)}
                onSpeaker={toggleSpeaker}
              />
            )}
            <button
              type="button"
              className="round-call-button decline hangup-button"
              aria-label="End call"
              {...shortcutProps('End call', 'end')}
              disabled={noCurrentCall}
              onClick={hangupCall}
            >
              <PhoneOff size={28} aria-hidden="true" />
            </button>
          </>
        )}
      </div>

      {notesOpen && <NotesDialog active={!idle} onClose={() => setNotesOpen(false)} />}
      {addCallOpen && (
        <AddCallSheet
          canTransfer={answered}
          onCall={addCall}
          onTransfer={transferCall}
          onClose={() => setAddCallOpen(false)}
        />
      )}
      {audioOpen && <AudioSheet onClose={() => setAudioOpen(false)} />}
    </div>
  );
}
