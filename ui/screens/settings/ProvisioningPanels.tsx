import { Key, QrCode, Server, Shield, Smartphone, User } from 'lucide-react';
import type { FormEvent } from 'react';
import type { SipConfig } from '../../engine/types';
import { TextField } from '../../widgets/TextField';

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
        <TextField
          label="Activation API Server"
          inputClassName="android-input is-mono"
          type="url"
          required
          placeholder="http://pbx.example.com/api"
          value={apiBase}
          onValueChange={onApiBaseChange}
        />
        <TextField
          label="6-Digit Activation Code"
          inputClassName="android-input activation-code"
          type="text"
          required
          maxLength={6}
          autoComplete="off"
          spellCheck={false}
          placeholder="XXXXXX"
          value={code}
          onValueChange={(value) => onCodeChange(value.toUpperCase())}
        />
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
  passwordNeeded = false,
  saving,
  isProvisioned,
  onChange,
  onSave,
  onLeave,
}: {
  account: SipConfig;
  /** The stored password could not be kept: say so and ask for it first. */
  passwordNeeded?: boolean;
  saving: boolean;
  isProvisioned: boolean;
  onChange: (changes: Partial<SipConfig>) => void;
  onSave: () => void;
  onLeave: (mode: ProvisioningMode) => void;
}) {
  return (
    <div className="settings-card">
      {passwordNeeded && (
        <p className="settings-notice" role="status">
          Enter the password of extension {account.username} again: this computer has no secret
          store (Secret Service) to keep it in.
        </p>
      )}
      <form className="form-stack" onSubmit={submitted(onSave)}>
        <TextField
          label="Ext / Username"
          icon={User}
          type="text"
          required
          placeholder="e.g. 101"
          value={account.username}
          onValueChange={(value) => onChange({ username: value })}
        />
        <TextField
          label="Domain / Server URL"
          icon={Server}
          type="text"
          required
          placeholder="e.g. pbx.example.com"
          value={account.domain}
          onValueChange={(value) => onChange({ domain: value })}
        />
        <TextField
          label="Password / Secret"
          icon={Key}
          type="password"
          autoComplete="off"
          placeholder="Extension password"
          autoFocus={passwordNeeded}
          value={account.password}
          onValueChange={(value) => onChange({ password: value })}
        />
        <TextField
          label="WebSocket URL (WSS)"
          icon={Shield}
          hint="Secure WebSockets (wss://) are required inside browser sandbox containers."
          type="url"
          required
          placeholder="wss://pbx.example.com:8089/ws"
          value={account.websocketUrl}
          onValueChange={(value) => onChange({ websocketUrl: value })}
        />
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
