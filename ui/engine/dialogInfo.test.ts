import { describe, expect, it } from 'vitest';
import { parseDialogInfo } from './dialogInfo';

const document = (dialogs: string) =>
  `<?xml version="1.0"?>
<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="3" state="full" entity="sip:2002@127.0.0.1">${dialogs}</dialog-info>`;

const CALLER = '<remote><identity>sip:2003@127.0.0.1</identity></remote>';
const dialog = (
  state: string,
  direction: string,
  ids = 'call-id="c1" local-tag="b" remote-tag="a"',
  parties = CALLER,
) =>
  `<dialog id="d-${state}" ${ids} direction="${direction}"><state>${state}</state>${parties}</dialog>`;
const RINGING = { callId: 'c1', localTag: 'b', remoteTag: 'a', caller: 'sip:2003@127.0.0.1' };

describe('parseDialogInfo', () => {
  it.each([
    ['no dialog', '', { status: 'idle', ringing: null }],
    ['only ended dialogs', dialog('terminated', 'recipient'), { status: 'idle', ringing: null }],
    ['a call ringing in', dialog('early', 'recipient'), { status: 'ringing', ringing: RINGING }],
    ['a call ringing out', dialog('early', 'initiator'), { status: 'busy', ringing: null }],
    ['a call in progress', dialog('confirmed', 'recipient'), { status: 'busy', ringing: null }],
    [
      'a second call ringing in during a call',
      dialog('confirmed', 'initiator') + dialog('proceeding', 'recipient'),
      { status: 'ringing', ringing: RINGING },
    ],
    [
      'a ringing call without its tags',
      dialog('early', 'recipient', 'call-id="c1"'),
      { status: 'ringing', ringing: null },
    ],
    [
      'a ringing call without its caller',
      dialog('early', 'recipient', undefined, '<local><identity>sip:2002@x</identity></local>'),
      { status: 'ringing', ringing: null },
    ],
  ])('reads %s', (_, dialogs, expected) => {
    expect(parseDialogInfo(document(dialogs))).toEqual(expected);
  });

  it.each([
    ['text that is no XML', 'Messages-Waiting: yes'],
    ['XML of another kind', '<?xml version="1.0"?><presence/>'],
    ['broken XML', document('<dialog><state>early</dialog>')],
  ])('refuses %s', (_, body) => {
    expect(parseDialogInfo(body)).toBeNull();
  });
});
