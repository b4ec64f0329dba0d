// What the softphone heard, from the WAV files it writes with SOFTPHONE_RECORD_DIR set, and the
// tones to look for in it.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

/** The first channel of the newest recording in `dir` of what the softphone heard on a call. */
export function newestRecording(dir: string): { samples: Int16Array; rate: number } {
  const newest = readdirSync(dir)
    .filter((name) => name.endsWith('-dec.wav'))
    .map((name) => join(dir, name))
    .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs)
    .at(-1);
  if (!newest) throw new Error(`No recording of a call in ${dir}`);
  const wav = readFileSync(newest);
  const rate = wav.readUInt32LE(24);
  const channels = wav.readUInt16LE(22);
  const data = wav.indexOf('data') + 8;
  const bytes = wav.subarray(data, data + Math.floor((wav.length - data) / 2) * 2);
  const all = new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  return { samples: all.filter((_, i) => i % channels === 0), rate };
}

/** The power of `frequency` in 16-bit samples (Goertzel). */
export function tonePower(samples: Int16Array, rate: number, frequency: number): number {
  const k = 2 * Math.cos((2 * Math.PI * frequency) / rate);
  let [s1, s2] = [0, 0];
  for (const sample of samples) [s1, s2] = [sample + k * s1 - s2, s1];
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

/** A mono 16-bit WAV of a steady sine of `frequency` at half scale, `seconds` long. */
export function toneWav(frequency: number, seconds: number, rate = 48_000): Buffer {
  const count = Math.round(rate * seconds);
  const wav = Buffer.alloc(44 + count * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + count * 2, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(count * 2, 40);
  for (let i = 0; i < count; i += 1) {
    wav.writeInt16LE(
      Math.round(16_000 * Math.sin((2 * Math.PI * frequency * i) / rate)),
      44 + i * 2,
    );
  }
  return wav;
}
