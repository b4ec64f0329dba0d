import { useEffect, useRef, useState } from 'react';
import { usePrompts } from '../bindings/PromptContext';
import { useAppSettings, useSipFields } from '../bindings/SipContext';
import { isProvisionedAccount } from '../engine/seeds';
import type { SipConfig } from '../engine/types';
import { useTheme } from '../theme/ThemeProvider';
import { ScreenHeader } from '../widgets/ScreenHeader';
import { CallsCard } from './settings/CallsCard';
import { DesktopCard, isDesktopHost } from './settings/DesktopCard';
import { DirectoryCard } from './settings/DirectoryCard';
import { AudioCard, InformationCard, SettingsFooter, ThemeCard } from './settings/PreferenceCards';
import {
  AutoProvisionPanel,
  ManualProvisionPanel,
  ProvisioningChooser,
  type ProvisioningMode,
} from './settings/ProvisioningPanels';
import type { ActivationPayload } from './settings/qrPayload';
import { QrScannerOverlay } from './settings/QrScanner';
import { ActiveConnectionCard, RegistrationStatusCard } from './settings/StatusCards';
import './settings/settings.css';

/** The form's copy of an account; a provisioning answer may have left members out. */
function accountFields(account: SipConfig, withCredentials: boolean): SipConfig {
  return {
    username: withCredentials ? (account.username ?? '') : '',
    domain: withCredentials ? (account.domain ?? '') : '',
    password: withCredentials ? (account.password ?? '') : '',
    websocketUrl: account.websocketUrl ?? '',
  };
}

/**
 * Registration status, provisioning (by code, QR or by hand), audio and theme preferences, and in
 * the desktop host its login start and calling links.
 */
export function SettingsScreen() {
  const {
    sipConfig,
    registrationState,
    updateConfig,
    registerSip,
    unregisterSip,
    activateDevice,
    dialpadTonesEnabled,
    setDialpadTonesEnabled,
    incomingRingtoneEnabled,
    setIncomingRingtoneEnabled,
  } = useSipFields(
    'sipConfig',
    'registrationState',
    'updateConfig',
    'registerSip',
    'unregisterSip',
    'activateDevice',
    'dialpadTonesEnabled',
    'setDialpadTonesEnabled',
    'incomingRingtoneEnabled',
    'setIncomingRingtoneEnabled',
  );
  const settings = useAppSettings();
  const { theme, setTheme } = useTheme();
  const { passwordNeeded } = usePrompts();
  const isProvisioned = isProvisionedAccount(sipConfig);

  // Taken once, when the screen is created; later account changes reach the fields only through
  // a successful activation.
  const [account, setAccount] = useState(() => accountFields(sipConfig, isProvisioned));
  const [mode, setMode] = useState<ProvisioningMode>(() => (isProvisioned ? 'none' : 'auto'));
  const [code, setCode] = useState('');
  // The last activation's server is offered again for the next one.
  const [apiBase, setApiBase] = useState(() => settings.provisionApiUrl());
  const [saving, setSaving] = useState(false);
  const [activating, setActivating] = useState(false);
  const [scannerOpen, setScannerOpen] = useState(false);

  // The password could not be kept: the form opens with the account filled in, asking for it.
  const [askingForPassword, setAskingForPassword] = useState(false);
  if (passwordNeeded !== askingForPassword) {
    setAskingForPassword(passwordNeeded);
    if (passwordNeeded) {
      setAccount(accountFields(sipConfig, true));
      setMode('manual');
    }
  }

  // The account an activation saved is read after it resolves, from the latest render.
  const latestConfig = useRef(sipConfig);
  useEffect(() => {
    latestConfig.current = sipConfig;
  }, [sipConfig]);

  const activate = async (activationCode: string, api: string) => {
    setActivating(true);
    const activated = await activateDevice(activationCode, api);
    setActivating(false);
    if (!activated) return;
    setAccount(accountFields(latestConfig.current, true));
    setMode('none');
  };

  const saveManually = async () => {
    setSaving(true);
    const config = { ...account };
    updateConfig(config);
    await registerSip(config);
    setSaving(false);
    setMode('none');
  };

  const takeScannedPayload = ({ code: scannedCode, api }: ActivationPayload) => {
    setCode(scannedCode);
    setApiBase(api);
    setScannerOpen(false);
    void activate(scannedCode, api);
  };

  return (
    <div className="screen">
      <ScreenHeader title="Settings" subtitle="Configure SIP VoIP connection parameters" />
      <div className="screen-scroll settings-column">
        <RegistrationStatusCard state={registrationState} />
        {isProvisioned && (
          <ActiveConnectionCard
            account={sipConfig}
            state={registrationState}
            onConnect={() => void registerSip()}
            onDisconnect={() => void unregisterSip()}
          />
        )}
        {isProvisioned && mode === 'none' && <ProvisioningChooser onChoose={setMode} />}
        {mode === 'auto' && (
          <AutoProvisionPanel
            apiBase={apiBase}
            code={code}
            activating={activating}
            isProvisioned={isProvisioned}
            onApiBaseChange={setApiBase}
            onCodeChange={setCode}
            onActivate={() => void activate(code, apiBase)}
            onScan={() => setScannerOpen(true)}
            onLeave={setMode}
          />
        )}
        {mode === 'manual' && (
          <ManualProvisionPanel
            key={passwordNeeded ? 'password-needed' : 'form'}
            account={account}
            passwordNeeded={passwordNeeded}
            saving={saving}
            isProvisioned={isProvisioned}
            onChange={(changes) => setAccount((current) => ({ ...current, ...changes }))}
            onSave={() => void saveManually()}
            onLeave={setMode}
          />
        )}
        <AudioCard
          dialpadTones={dialpadTonesEnabled}
          ringtone={incomingRingtoneEnabled}
          onDialpadTonesChange={setDialpadTonesEnabled}
          onRingtoneChange={setIncomingRingtoneEnabled}
        />
        <CallsCard />
        <DirectoryCard />
        <ThemeCard theme={theme} onChange={setTheme} />
        {isDesktopHost() && <DesktopCard />}
        <InformationCard />
        <SettingsFooter />
      </div>
      {scannerOpen && (
        <QrScannerOverlay onClose={() => setScannerOpen(false)} onPayload={takeScannedPayload} />
      )}
    </div>
  );
}
