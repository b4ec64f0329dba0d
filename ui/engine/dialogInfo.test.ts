import { describe, expect, it } from 'vitest';
import { lineStateOf, MAX_DIALOG_INFO_LENGTH, parseDialogInfo } from './dialogInfo';

const document = (dialogs: string, state = 'full') =>
  `<?xml version="1.0"?>
<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="3" state="${state}" entity="sip:2002@127.0.0.1">${dialogs}</dialog-info>`;

const CALLER = '<remote><identity>sip:2003@127.0.0.1</identity></remote>';
const IDS = 'call-id="c1@pbx" local-tag="b" remote-tag="a"';
const dialog = (state: string, direction: string, ids = IDS, parties = CALLER, id = state) =>
  `<dialog id="d-${id}" ${ids} direction="${direction}"><state>${state}</state>${parties}</dialog>`;
const RINGING = { callId: 'c1@pbx', localTag: 'b', remoteTag: 'a', caller: 'sip:2003@127.0.0.1' };

/** The lamp a full document shows on its own. */
const lampOf = (xml: string) => lineStateOf(parseDialogInfo(xml)!.dialogs);

describe('parseDialogInfo', () => {
  it.each([
    ['no dialog', '', { status: 'idle', ringing: null }],
    ['only ended dialogs', dialog('terminated', 'recipient'), { status: 'idle', ringing: null }],
    ['a call ringing in', dialog('early', 'recipient'), { status: 'ringing', ringing: RINGING }],
    ['a call ringing out', dialog('early', 'initiator'), { status: 'busy', ringing: null }],
    ['a call in progress', dialog('confirmed', 'recipient'), { status: 'busy', ringing: null }],
    [
      'a second call ringing in during a call: the busiest state wins',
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
    expect(lampOf(document(dialogs))).toEqual(expected);
  });

  // Each would reach the Replaces header of our INVITE or the number we dial.
  it.each([
    ['a Call-ID with CR/LF', 'call-id="c1&#13;&#10;Evil: yes" local-tag="b" remote-tag="a"'],
    ['a Call-ID with a parameter', 'call-id="c1;to-tag=x" local-tag="b" remote-tag="a"'],
    ['a tag with LF', 'call-id="c1" local-tag="b&#10;Evil: yes" remote-tag="a"'],
    ['a tag with a space', 'call-id="c1" local-tag="b" remote-tag="a b"'],
    ['an empty Call-ID', 'call-id="" local-tag="b" remote-tag="a"'],
  ])('leaves out the identifiers of a ringing call when one does not fit: %s', (_, ids) => {
    expect(lampOf(document(dialog('early', 'recipient', ids)))).toEqual({
      status: 'ringing',
      ringing: null,
    });
  });

  it.each([
    ['a caller with CR/LF', 'sip:2003@pbx&#13;&#10;Evil: yes'],
    ['a caller with a headers part', 'sip:2003@pbx?Subject=x'],
    ['a caller that is no SIP URI', 'http://2003@pbx'],
    ['a caller without a user', 'sip:pbx'],
  ])('leaves out %s', (_, caller) => {
    const parties = `<remote><identity>${caller}</identity></remote>`;
    expect(lampOf(document(dialog('early', 'recipient', IDS, parties))).ringing).toBeNull();
  });

  it('reads the version and whether the state is partial', () => {
    expect(parseDialogInfo(document(dialog('confirmed', 'initiator'), 'partial'))).toMatchObject({
      version: 3,
      full: false,
      dialogs: [{ id: 'd-confirmed', state: 'confirmed', ringingIn: false }],
    });
  });

  it('keeps at most 32 dialogs of a document', () => {
    const many = Array.from({ length: 40 }, (_, i) =>
      dialog('confirmed', 'initiator', IDS, CALLER, String(i)),
    ).join('');
    expect(parseDialogInfo(document(many))!.dialogs).toHaveLength(32);
  });

  it.each([
    ['text that is no XML', 'Messages-Waiting: yes'],
    ['XML of another kind', '<?xml version="1.0"?><presence/>'],
    ['broken XML', document('<dialog><state>early</dialog>')],
    ['a document without a version', document('').replace('version="3"', '')],
    [
      'a document that declares entities',
      `<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]>${document('')}`,
    ],
    ['a body over the bound', document(' '.repeat(MAX_DIALOG_INFO_LENGTH))],
  ])('refuses %s', (_, body) => {
    expect(parseDialogInfo(body)).toBeNull();
  });
});
