// Keeping DTMF audible to the far end. RFC 4733 events are timed in the clock of the audio codec they
// travel with; when the far end offers or answers telephone events only at 8000 Hz, opus (48000 Hz)
// cannot carry them (Chromium then sends end packets in the wrong clock and no digit arrives), so
// the call is made on a codec whose clock matches: G.722 keeps wideband, else PCMU or PCMA.

/** RTP clocks of the static payload types a far end may list without an rtpmap line. */
const STATIC_CLOCKS: Readonly<Record<string, number>> = { '0': 8000, '8': 8000, '9': 8000 };
const PREFERRED_ORDER = ['audio/G722', 'audio/PCMU', 'audio/PCMA'];

interface AudioSection {
  lines: string[];
  start: number;
  end: number;
  payloads: string[];
}

function audioSection(lines: string[]): AudioSection | undefined {
  const start = lines.findIndex((line) => line.startsWith('m=audio'));
  if (start < 0) return undefined;
  const next = lines.findIndex((line, i) => i > start && line.startsWith('m='));
  const end = next < 0 ? lines.length : next;
  return { lines, start, end, payloads: lines[start].trim().split(' ').slice(3) };
}

/** Each audio payload type's codec name and clock, from its rtpmap line or the static table. */
function payloadCodecs(section: AudioSection): Map<string, { name: string; clock: number }> {
  const codecs = new Map<string, { name: string; clock: number }>();
  for (const payload of section.payloads) {
    const clock = STATIC_CLOCKS[payload];
    if (clock) codecs.set(payload, { name: payload === '9' ? 'G722' : 'static', clock });
  }
  for (const line of section.lines.slice(section.start, section.end)) {
    const match = /^a=rtpmap:(\d+) ([^/\s]+)\/(\d+)/.exec(line);
    if (match) codecs.set(match[1], { name: match[2], clock: Number(match[3]) });
  }
  return codecs;
}

/** The clocks the description's audio offers telephone events in. */
export function telephoneEventClocks(sdp: string): number[] {
  const section = audioSection(sdp.split(/\r?\n/));
  if (!section) return [];
  return [...payloadCodecs(section).values()]
    .filter((codec) => codec.name.toLowerCase() === 'telephone-event')
    .map((codec) => codec.clock);
}

/**
 * The clocks a call must be moved to for DTMF to arrive, or undefined when it needs no move: the
 * description has no telephone events, has them at 48000 Hz, or its first codec already matches.
 */
export function eventClocksToMoveTo(sdp: string): number[] | undefined {
  const clocks = telephoneEventClocks(sdp);
  if (!clocks.length || clocks.includes(48000)) return undefined;
  const section = audioSection(sdp.split(/\r?\n/));
  const first = section && payloadCodecs(section).get(section.payloads[0]);
  return first && clocks.includes(first.clock) ? undefined : clocks;
}

/**
 * A far end's offer with only the codecs whose clock matches its telephone events (and the events
 * themselves), so our answer picks one of those. Left whole when no codec would remain.
 */
export function keepEventClockCodecs(sdp: string): string {
  const clocks = eventClocksToMoveTo(sdp);
  const lines = sdp.split('\r\n');
  const section = audioSection(lines);
  if (!clocks || !section) return sdp;
  const codecs = payloadCodecs(section);
  const kept = section.payloads.filter((payload) =>
    clocks.includes(codecs.get(payload)?.clock ?? 0),
  );
  const media = kept.filter(
    (payload) => codecs.get(payload)?.name.toLowerCase() !== 'telephone-event',
  );
  if (!media.length) return sdp;
  const dropped = new Set(section.payloads.filter((payload) => !kept.includes(payload)));
  const ofDropped = (line: string) => {
    const match = /^a=(?:rtpmap|fmtp|rtcp-fb):(\d+)[\s]/.exec(line);
    return match !== null && dropped.has(match[1]);
  };
  const mLine = [...lines[section.start].split(' ').slice(0, 3), ...kept].join(' ');
  return [
    ...lines.slice(0, section.start),
    mLine,
    ...lines.slice(section.start + 1, section.end).filter((line) => !ofDropped(line)),
    ...lines.slice(section.end),
  ].join('\r\n');
}

/** A description modifier for SIP.js: narrows the far end's offers, leaves everything else. */
export async function narrowOfferToEventClocks(
  description: RTCSessionDescriptionInit,
): Promise<RTCSessionDescriptionInit> {
  if (description.type !== 'offer' || !description.sdp) return description;
  return { ...description, sdp: keepEventClockCodecs(description.sdp) };
}

/** Our codecs whose clock is one of `clocks`: G.722 first, then PCMU and PCMA, then the rest. */
export function codecsForClocks(
  codecs: readonly RTCRtpCodec[],
  clocks: readonly number[],
): RTCRtpCodec[] {
  const rank = (codec: RTCRtpCodec) => {
    const index = PREFERRED_ORDER.indexOf(codec.mimeType);
    return index < 0 ? PREFERRED_ORDER.length : index;
  };
  return codecs
    .filter((codec) => clocks.includes(codec.clockRate))
    .sort((a, b) => rank(a) - rank(b));
}
