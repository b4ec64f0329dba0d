import { envelope, type ToneRhythm } from './toneSynthesis';

// A synthesized tone written out as a WAV file, for an audio element to loop on an output of its
// own choosing (Web Audio plays only on the system default here).

/** Enough for the waiting tone's 440 Hz, and a small file: 80 kB for five seconds. */
const WAVE_RATE = 8000;

/** One period of `rhythm` as a 16-bit mono WAV file: the burst, then silence to the period's end. */
export function toneWave(rhythm: ToneRhythm, rate = WAVE_RATE): Uint8Array {
  const samples = Math.round((rate * rhythm.periodMs) / 1000);
  const wave = new Uint8Array(44 + samples * 2);
  const view = new DataView(wave.buffer);
  const text = (at: number, value: string) =>
    [...value].forEach((char, i) => view.setUint8(at + i, char.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples * 2, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true); // the format chunk's size
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true); // bytes a second
  view.setUint16(32, 2, true); // bytes a sample
  view.setUint16(34, 16, true); // bits a sample
  text(36, 'data');
  view.setUint32(40, samples * 2, true);
  const { burst } = rhythm;
  for (let i = 0; i < Math.min(samples, Math.round(burst.length * rate)); i++) {
    const t = i / rate;
    const sum = burst.frequencies.reduce((all, f) => all + Math.sin(2 * Math.PI * f * t), 0);
    const value = Math.max(-1, Math.min(1, sum * envelope(burst, t)));
    view.setInt16(44 + i * 2, Math.round(value * 0x7fff), true);
  }
  return wave;
}

/** `toneWave(rhythm)` as a data URL an audio element can take as its source. */
export function toneWaveUrl(rhythm: ToneRhythm): string {
  const bytes = toneWave(rhythm);
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return `data:audio/wav;base64,${btoa(binary)}`;
}
