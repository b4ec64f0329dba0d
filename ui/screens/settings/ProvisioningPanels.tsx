import { Key, QrCode, Server, Shield, Smartphone, User, type LucideIcon } from 'lucide-react';
import { useId, type FormEvent, type ReactNode } from 'react';
import type { SipConfig } from '../../engine/types';

export type ProvisioningMode = 'none' | 'auto' | 'manual';

export function ProvisioningChooser({ onChoose }: { onChoose: (mode: ProvisioningMode) => void }) {
  return (
    <div className="settings-card">
      <h2 className="settings-heading">Device Provisioning</h2>
      <p className="settings-text">
        Your device is already provisioned. You can re-run auto-provisioning or configure manually
        below.
      </p>
      <div className="provisioning-tiles">
        <button type="button" className="provisioning-tile" onClick={() => onChoose('auto')}>
          <Smartphone size={22} />
          Auto Provisioning
        </button>
        <button type="button" className="provisioning-tile" onClick={() => onChoose('manual')}>
          <Server size={22} />
          Manual Provisioning
        </button>
      </div>
    </div>
  );
}

function Field({
  label,
  icon: Icon,
  hint,
  children,
}: {
  label: string;
  icon?: LucideIcon;
  hint?: string;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="form-field">
      <label className="form-label" htmlFor={id}>
        {Icon && <Icon size={14} />}
        {label}
      </label>
      {children(id)}
      {hint && <p className="settings-hint">{hint}</p>}
    </div>
  );
}

const submitted = (action: () => void) => (event: FormEvent) => {
  event.preventDefault();
  action();
};

export function AutoProvisionPanel({
  apiBase,
  code,
  activating,
  isProvisioned,
  onApiBaseChange,
  onCodeChange,
  onActivate,
  onScan,
  onLeave,
}: {
  apiBase: string;
  code: string;
  activating: boolean;
  isProvisioned: boolean;
  onApiBaseChange: (value: string) => void;
  onCodeChange: (value: string) => void;
  onActivate: () => void;
  onScan: () => void;
  onLeave: (mode: ProvisioningMode) => void;
}) {
  return (
    <div className="settings-card">
      <h2 className="settings-heading tone-primary">
        <Smartphone size={18} />
        Auto-Provision Device
      </h2>
      <p className="settings-text">
        Enter the 6-digit code or scan the QR Code from your TalveraPBX extension dashboard.
      </p>
      <form className="form-stack" onSubmit={submitted(onActivate)}>
        <Field label="Activation API Server">
          {(id) => (
            <input
              id={id}
              className="android-input is-mono"
              type="url"
              required
              placeholder="http://pbx.example.com/api"
              value={apiBase}
              onChange={(event) => onApiBaseChange(event.target.value)}
            />
          )}
        </Field>
        <Field label="6-Digit Activation Code">
          {(id) => (
            <input
              id={id}
              className="android-input activation-code"
              type="text"
              required
              maxLength={6}
              autoComplete="off"
              spellCheck={false}
              placeholder="XXXXXX"
              value={code}
              onChange={(event) => onCodeChange(event.target.value.toUpperCase())}
            />
          )}
        </Field>
        <button type="submit" className="form-submit" disabled={activating || code.length !== 6}>
          {activating ? 'Activating...' : 'Activate Device'}
        </button>
        <button type="button" className="scan-button" onClick={onScan}>
          <QrCode size={18} />
          Scan Portal QR Code
        </button>
      </form>
      {isProvisioned ? (
        <button type="button" className="link-button" onClick={() => onLeave('none')}>
          ← Back to Settings Overview
        </button>
      ) : (
        <button type="button" className="link-button" onClick={() => onLeave('manual')}>
          Configure Connection Settings Manually
        </button>
      )}
    </div>
  );
}

export function ManualProvisionPanel({
  account,
  saving,
  isProvisioned,
  onChange,
  onSave,
  onLeave,
}: {
  account: SipConfig;
  saving: boolean;
  isProvisioned: boolean;
  onChange: (changes: Partial<SipConfig>) => void;
  onSave: () => void;
  onLeave: (mode: ProvisioningMode) => void;
}) {
  return (
    <div className="settings-card">
      <form className="form-stack" onSubmit={submitted(onSave)}>
        <Field label="Ext / Username" icon={User}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="text"
              required
              placeholder="e.g. 101"
              value={account.username}
              onChange={(event) => onChange({ username: event.target.value })}
            />
          )}
        </Field>
        <Field label="Domain / Server URL" icon={Server}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="text"
              required
              placeholder="e.g. pbx.example.com"
              value={account.domain}
              onChange={(event) => onChange({ domain: event.target.value })}
            />
          )}
        </Field>
        <Field label="Password / Secret" icon={Key}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="password"
              autoComplete="off"
              placeholder="Extension password"
              value={account.password}
              onChange={(event) => onChange({ password: event.target.value })}
            />
          )}
        </Field>
        <Field
          label="WebSocket URL (WSS)"
          icon={Shield}
          hint="Secure WebSockets (wss://) are required inside browser sandbox containers."
        >
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="url"
              required
              placeholder="wss://pbx.example.com:8089/ws"
              value={account.websocketUrl}
              onChange={(event) => onChange({ websocketUrl: event.target.value })}
            />
          )}
        </Field>
        <button type="submit" className="form-submit" disabled={saving}>
          {saving ? 'Connecting...' : 'Save & Connect'}
        </button>
      </form>
      {isProvisioned ? (
        <button type="button" className="link-button" onClick={() => onLeave('none')}>
          ← Back to Settings Overview
        </button>
      ) : (
        <button type="button" className="link-button tone-primary" onClick={() => onLeave('auto')}>
          ← Back to Auto-Provisioning
        </button>
      )}
    </div>
  );
}
