import {
  ArrowRightLeft,
  Clipboard,
  Clock,
  Grid3x3,
  MessageSquare,
  Mic,
  MicOff,
  Pause,
  Phone,
  PhoneOff,
  Play,
  User,
  Volume2,
  type LucideIcon,
} from 'lucide-react';
import { shortcutProps, type ShortcutAction } from './callShortcuts';

/** Ringing: "Remind Me" and the inert "Message" above decline and answer. */
export function IncomingControls({
  onDecline,
  onAnswer,
  onRemindMe,
}: {
  onDecline: () => void;
  onAnswer: () => void;
  onRemindMe: () => void;
}) {
  return (
    <>
      <div className="incoming-extras">
        {[
          { label: 'Remind Me', Icon: Clock, onClick: () => onRemindMe() },
          { label: 'Message', Icon: MessageSquare, onClick: undefined },
        ].map(({ label, Icon, onClick }) => (
          <button key={label} type="button" className="incoming-extra" onClick={onClick}>
            <span className="incoming-extra-circle">
              <Icon size={20} aria-hidden="true" />
            </span>
            <span className="call-control-label">{label}</span>
          </button>
        ))}
      </div>
      <div className="incoming-actions">
        <button
          type="button"
          className="round-call-button decline"
          aria-label="Decline"
          {...shortcutProps('Decline', 'end')}
          onClick={onDecline}
        >
          <PhoneOff size={28} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="answer-area"
          aria-label="Answer"
          {...shortcutProps('Answer', 'answer')}
          onClick={onAnswer}
        >
          <span className="round-call-button answer animate-bounce">
            <Phone size={28} aria-hidden="true" />
          </span>
        </button>
      </div>
    </>
  );
}

interface Control {
  label: string;
  title?: string;
  /** The in-window key of the control, shown in its tooltip. */
  shortcut?: ShortcutAction;
  Icon: LucideIcon;
  on: boolean;
  /** Shown but not pressable. */
  disabled?: boolean;
  /** Drawn softly (primary container) instead of filled when on. */
  soft?: boolean;
  action: () => void;
}

export interface InCallControlsProps {
  isMuted: boolean;
  isOnHold: boolean;
  /** Hold works on an answered call only. */
  canHold: boolean;
  isOnSpeaker: boolean;
  hasNotes: boolean;
  onMute: () => void;
  onHold: () => void;
  onNotes: () => void;
  onAddCall: () => void;
  /** Another call can be added (not while two calls are merged). */
  canAddCall: boolean;
  /** With another call aside: connects it to this one (the "Add Call" cell becomes "Transfer"). */
  onTransfer?: () => void;
  onKeypad: () => void;
  onSpeaker: () => void;
}

/** The six in-call controls, two rows of three. */
export function InCallControls(props: InCallControlsProps) {
  const controls: Control[] = [
    {
      label: 'Mute',
      shortcut: 'mute',
      Icon: props.isMuted ? MicOff : Mic,
      on: props.isMuted,
      action: props.onMute,
    },
    {
      label: props.isOnHold ? 'Unhold' : 'Hold',
      shortcut: 'hold',
      Icon: props.isOnHold ? Play : Pause,
      on: props.isOnHold,
      disabled: !props.canHold,
      action: props.onHold,
    },
    {
      label: 'Notes',
      title: 'Write notes',
      Icon: Clipboard,
      on: props.hasNotes,
      soft: true,
      action: props.onNotes,
    },
    props.onTransfer
      ? { label: 'Transfer', Icon: ArrowRightLeft, on: false, action: props.onTransfer }
      : {
          label: 'Add Call',
          Icon: User,
          on: false,
          disabled: !props.canAddCall,
          action: props.onAddCall,
        },
    { label: 'Keypad', Icon: Grid3x3, on: false, action: props.onKeypad },
    { label: 'Speaker', Icon: Volume2, on: props.isOnSpeaker, action: props.onSpeaker },
  ];
  return (
    <div className="call-controls-grid">
      {controls.map(({ label, title, shortcut, Icon, on, disabled, soft, action }) => (
        <button
          key={label}
          type="button"
          className="call-control"
          {...(shortcut ? shortcutProps(label, shortcut) : { title })}
          aria-pressed={on}
          disabled={disabled}
          onClick={action}
        >
          <span
            className={`call-control-circle${on ? (soft ? ' call-control-soft' : ' call-control-on') : ''}`}
          >
            <Icon size={22} aria-hidden="true" />
          </span>
          <span className="call-control-label">{label}</span>
        </button>
      ))}
    </div>
  );
}
