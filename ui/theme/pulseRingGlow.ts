/** The stylesheet's spring easing (`--spring`). */
const SPRING = 'cubic-bezier(0.16, 1, 0.3, 1)';

/** One cycle of a ring's glow: from 95 % size and invisible, to 35 % opacity at a quarter of the
 * cycle, to 165 % size and invisible again, each stretch on the spring. */
const PULSE_RING_GLOW: Keyframe[] = [
  { offset: 0, opacity: 0, transform: 'scale(0.95)', easing: SPRING },
  { offset: 0.25, opacity: 0.35, easing: SPRING },
  { offset: 1, opacity: 0, transform: 'scale(1.65)' },
];

/**
 * How long each step of the glow stays on screen. Without a GPU every changed frame is composed and
 * copied to the window on the CPU, and endless rings at the display's frame rate kept the shown
 * window busy for some 200 ms of CPU a second of call. The rings are faint (a few per cent of
 * colour at their brightest) and look the same at ten steps a second. Every ring's cycle and delay
 * is a whole number of steps, so the rings of a call change in the same frames.
 */
const PULSE_RING_GLOW_STEP_MS = 100;

/**
 * Starts a ring's endless glow. The cycle keeps its curve but is drawn in steps: a stepped timing
 * of the whole cycle samples the spring curves at even times, which a stylesheet animation cannot
 * do (its timing applies between keyframes).
 */
export function animatePulseRingGlow(ring: Element, cycleMs: number, delayMs: number): Animation {
  const steps = Math.round(cycleMs / PULSE_RING_GLOW_STEP_MS);
  return ring.animate(PULSE_RING_GLOW, {
    duration: cycleMs,
    delay: delayMs,
    iterations: Infinity,
    easing: `steps(${steps}, jump-none)`,
  });
}
