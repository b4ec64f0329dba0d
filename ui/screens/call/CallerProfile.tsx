import { useLayoutEffect, useRef } from 'react';
import type { CallState } from '../../engine/types';
import { animatePulseRingGlow } from '../../theme/pulseRingGlow';
import { avatarInitials } from '../../widgets/avatarStyle';

interface Ring {
  colour: string;
  strength: number;
  delaySeconds: number;
  cycleSeconds: number;
}

function ringsFor(callState: CallState): Ring[] {
  const calling = (colour: string) =>
    [15, 12, 8].map((strength, i) => ({
      colour,
      strength,
      delaySeconds: i * 0.8,
      cycleSeconds: 2.5,
    }));
  switch (callState) {
    case 'Incoming':
      return calling('--android-success');
    case 'Calling':
      return calling('--android-primary');
    default:
      // An answered call is drawn still: only its timer changes, once a second.
      return [];
  }
}

/** A ring behind the avatar; `still` holds its glow where it is. */
function PulsingRing({ ring, still }: { ring: Ring; still: boolean }) {
  const element = useRef<HTMLSpanElement>(null);
  const glow = useRef<Animation | null>(null);
  const { cycleSeconds, delaySeconds } = ring;
  useLayoutEffect(() => {
    const animation = animatePulseRingGlow(
      element.current!,
      cycleSeconds * 1000,
      delaySeconds * 1000,
    );
    glow.current = animation;
    return () => animation.cancel();
  }, [cycleSeconds, delaySeconds]);
  useLayoutEffect(() => {
    if (still) glow.current?.pause();
    else glow.current?.play();
  }, [still, cycleSeconds, delaySeconds]);
  return (
    <span
      ref={element}
      className="caller-ring"
      data-testid="caller-ring"
      style={{ background: `rgb(var(${ring.colour}-rgb) / ${ring.strength}%)` }}
    />
  );
}

/**
 * The avatar, pulsing while the call rings, the name and the number of the other party.
 * `ringsStill` holds the rings while a sheet covers them: nobody sees them, yet every step is drawn
 * and composed, on the CPU when there is no GPU.
 */
export function CallerProfile({
  callState,
  name,
  number,
  ringsStill,
}: {
  callState: CallState;
  name: string;
  number: string;
  ringsStill: boolean;
}) {
  return (
    <div className="caller-profile">
      <div className="caller-avatar-box">
        {ringsFor(callState).map((ring) => (
          <PulsingRing key={ring.delaySeconds} ring={ring} still={ringsStill} />
        ))}
        <span className="caller-avatar" data-testid="caller-initials">
          {avatarInitials(name)}
        </span>
      </div>
      <h2 className="caller-name">{name}</h2>
      <p className="caller-number" title={number}>
        Mobile • {number}
      </p>
    </div>
  );
}
