import { AppSettings } from './appSettings';
import { createCallFeatures, type CallFeatures } from './callFeatures';
import { CallReminders } from './callReminders';
import { nameCallersFromDirectory } from './callerNames';
import type { CallDependencies } from './calls';
import { CertificateTrust } from './certificateTrust';
import * as contactList from './contacts';
import { applyImport } from './contactTransfer/importPlan';
import { Directory } from './directory';
import type { DirectoryConfig } from './directoryConfig';
import { followDesktop, windowInSight } from './desktopIntegration';
import { hostBridge, invokeHost } from './host';
import type { NoticeCaller } from './incomingCallNotices';
import { watchMissedCalls, type MissedCallNoticeDependencies } from './missedCallNotices';
import { PhonePersistence, loadPhoneData } from './persistence';
import { PresenceFeatures, type Presence } from './presence';
import { PromptStore, type Prompts } from './prompts';
import { activateDevice, registerPushToken } from './provisioning';
import { Registration, type SipFactory } from './registration';
import { platformSecretStore, type SecretStore } from './secretStore';
import { PhoneStore, UNSTORED_START_STATE, type PhoneState } from './store';
import { assembleContract, type SipActions, type SipApi } from './types';

export interface PhoneEngineOptions {
  secrets?: SecretStore;
  sip?: SipFactory;
}

/**
 * The phone engine: loads the stored state into one `PhoneStore`, owns the registration and the
 * call modules, and publishes the screens' contract as one object per state snapshot.
 * Nothing runs before `start()`; `dispose()` cancels every timer and stops the user agent.
 */
export class PhoneEngine {
  readonly store: PhoneStore;
  /** Questions to the user: a certificate to trust, a password to enter again. */
  readonly prompts = new PromptStore();
  /** The settings beside the contract; a failed change is told like the contract's own. */
  readonly settings = new AppSettings((text) => this.store.update({ alertMessage: text }));
  private readonly trust: CertificateTrust;
  private promptsApi: { state: PromptStore['state']; api: Prompts } | undefined;
  private readonly persistence: PhonePersistence;
  private readonly registration: Registration;
  private readonly calls: CallFeatures;
  /** Voicemail waiting and the line status of watched contacts. */
  readonly presence: PresenceFeatures;
  private presenceApi: { state: PresenceFeatures['store']['state']; api: Presence } | undefined;
  private remoteAudio: HTMLAudioElement | null = null;
  private readonly actions: SipActions;
  private passwordReady: Promise<void>;
  private resolvePasswordReady!: () => void;
  private api: { state: PhoneState; api: SipApi } | undefined;
  private readonly passwordSource: ReturnType<typeof loadPhoneData>['passwordSource'];
  private stopMissedCallNotices: (() => void) | undefined;
  private stopDesktop: (() => void) | undefined;
  /** "Remind Me" on a ringing call. */
  readonly reminders: CallReminders;
  /** The company directory: searches, caller names, the connection test. */
  readonly directory: Directory;
  private stopCallerNames: (() => void) | undefined;

  constructor(options: PhoneEngineOptions = {}) {
    const { passwordSource, ...stored } = loadPhoneData();
    this.passwordSource = passwordSource;
    this.store = new PhoneStore({
      ...UNSTORED_START_STATE,
      registrationState: stored.registrationState,
      history: stored.history,
      contacts: stored.contacts,
      sipConfig: stored.sipConfig,
      dialpadTonesEnabled: stored.dialpadTonesEnabled,
      incomingRingtoneEnabled: stored.incomingRingtoneEnabled,
    });
    this.passwordReady = new Promise((resolve) => (this.resolvePasswordReady = resolve));
    this.trust = new CertificateTrust(this.prompts, (text) =>
      this.store.update({ alertMessage: text }),
    );
    this.directory = new Directory(this.settings.directory, this.trust);
    this.persistence = new PhonePersistence(
      this.store,
      options.secrets ?? platformSecretStore(),
      this.prompts,
    );
    this.registration = new Registration({
      store: this.store,
      passwordReady: this.passwordReady,
      onInvite: (invitation) => this.calls.onInvite(invitation),
      onNotify: (notification) => this.presence.onUnsolicitedNotify(notification),
      onConnectionLost: () => this.calls.onConnectionLost(),
      onReconnected: () => this.calls.onReconnected(),
      trust: this.trust,
      passwordNeeded: () => this.prompts.state.passwordNeeded,
      mediaStreamFactory: (constraints, handler) =>
        this.calls.devices.mediaStreamFactory(constraints, handler),
      sip: options.sip,
    });
    this.calls = createCallFeatures({
      ...this.callDependencies(),
      devices: this.settings.audio,
      settings: this.settings.calls,
    });
    this.presence = new PresenceFeatures({
      phone: this.store,
      userAgent: () => this.registration.userAgent,
      makeCall: (number, extraHeaders = []) => this.calls.makeCallWithHeaders(number, extraHeaders),
    });
    this.actions = this.buildActions();
    this.reminders = new CallReminders({
      store: this.store,
      decline: () => this.calls.actions.hangupCall(),
      remind: (caller) => this.remindToCallBack(caller),
    });
  }

  start(): void {
    this.remoteAudio = createRemoteAudio();
    this.settings.audio.start();
    void this.persistence.start(this.passwordSource).then(this.resolvePasswordReady);
    this.presence.start();
    this.registration.start();
    this.registration.scheduleAutoRegistration();
    this.stopCallerNames = nameCallersFromDirectory(this.store, this.directory);
    if (hostBridge()) {
      this.stopMissedCallNotices = watchMissedCalls(desktopNotices(this.store));
      this.stopDesktop = followDesktop({
        store: this.store,
        presence: this.presence.store,
        actions: this.actions,
        doNotDisturb: this.settings.doNotDisturb,
      });
    }
  }

  dispose(): void {
    this.trust.dispose();
    this.registration.dispose();
    this.calls.dispose();
    this.settings.audio.dispose();
    this.presence.dispose();
    this.persistence.stop();
    this.stopMissedCallNotices?.();
    this.stopMissedCallNotices = undefined;
    this.stopDesktop?.();
    this.stopDesktop = undefined;
    this.stopCallerNames?.();
    this.stopCallerNames = undefined;
    this.reminders.dispose();
    this.remoteAudio?.remove();
    this.remoteAudio = null;
  }

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  /** The contract for the current snapshot; the same object until the state changes. */
  getApi = (): SipApi => {
    const state = this.store.state;
    if (this.api?.state !== state) this.api = { state, api: assembleContract(state, this.actions) };
    return this.api.api;
  };

  /** The open questions to the user with their answers; the same object until they change. */
  getPrompts = (): Prompts => {
    const state = this.prompts.state;
    if (this.promptsApi?.state !== state) {
      this.promptsApi = { state, api: { ...state, answerCertificate: this.trust.answer } };
    }
    return this.promptsApi.api;
  };

  /** Voicemail and line status with their actions; the same object until they change. */
  getPresence = (): Presence => {
    const state = this.presence.store.state;
    if (this.presenceApi?.state !== state) {
      this.presenceApi = { state, api: { ...state, ...this.presence.actions } };
    }
    return this.presenceApi.api;
  };

  /** Resolves once the stored password has been read into `sipConfig`. */
  whenPasswordReady(): Promise<void> {
    return this.passwordReady;
  }

  /** What the call module is built from. */
  callDependencies(): CallDependencies {
    return {
      store: this.store,
      userAgent: () => this.registration.userAgent,
      mockMode: () => this.registration.mockMode,
      remoteAudio: () => this.remoteAudio,
      doNotDisturb: this.settings.doNotDisturb.isOn,
    };
  }

  /** The desktop's reminder notice; in a plain browser, or when the desktop refuses it, the toast. */
  private remindToCallBack(caller: NoticeCaller): void {
    const fallback = () =>
      this.store.update({ alertMessage: `Reminder: call back ${caller.name || caller.number}` });
    if (!hostBridge()) return fallback();
    invokeHost('notify_reminder', caller).catch((error: unknown) => {
      console.error('SIP Context: The reminder notice failed:', error);
      fallback();
    });
  }

  /** A provisioned directory; its password goes to the host's secret store, where there is one. */
  private adoptDirectory(config: DirectoryConfig, password: string | undefined): void {
    const settings = this.settings.directory;
    if (!settings.save(config) || password === undefined) return;
    if (settings.supported()) void settings.savePassword(password);
    else console.warn('Talvera: No secret store here; the directory password was not kept.');
  }

  private buildActions(): SipActions {
    const store = this.store;
    const contacts = (change: (list: SipApi['contacts']) => SipApi['contacts']) =>
      store.update((state) => ({ contacts: change(state.contacts) }));
    return {
      setCurrentNumber: (text) => store.update({ currentNumber: text }),
      setCallNotes: (text) => store.update({ callNotes: text }),
      updateConfig: (changes) =>
        store.update((state) => ({ sipConfig: { ...state.sipConfig, ...changes } })),
      registerSip: (config) => this.registration.register(config),
      unregisterSip: () => this.registration.unregister(),
      activateDevice: (code, apiBase) =>
        activateDevice(
          {
            adoptAccount: (account) => store.update({ sipConfig: account }),
            adoptVoicemailNumber: (number) => this.presence.actions.setVoicemailNumber(number),
            adoptPickupCode: (code) => this.presence.actions.setPickupCode(code),
            registerSip: (account) => this.registration.register(account),
            setAlertMessage: (text) => store.update({ alertMessage: text }),
            adoptDirectory: (config, password) => this.adoptDirectory(config, password),
            askToTrust: (url) => this.trust.askAfterFailure(url),
          },
          code,
          apiBase,
        ),
      registerPushToken: (token) => registerPushToken(token),
      makeCall: (number) => this.calls.actions.makeCall(number),
      answerCall: () => this.calls.actions.answerCall(),
      hangupCall: () => this.calls.actions.hangupCall(),
      sendDtmf: (key) => this.calls.actions.sendDtmf(key),
      toggleMute: () => this.calls.actions.toggleMute(),
      toggleSpeaker: () => this.calls.actions.toggleSpeaker(),
      toggleHold: () => this.calls.actions.toggleHold(),
      clearHistory: () => store.update({ history: [] }),
      addContact: (name, number, email) =>
        contacts((list) => contactList.addContact(list, name, number, email)),
      deleteContact: (id) => contacts((list) => contactList.deleteContact(list, id)),
      updateContact: (contact) => contacts((list) => contactList.updateContact(list, contact)),
      importContacts: (entries, duplicates) => {
        const imported = applyImport(store.state.contacts, entries, duplicates);
        store.update({ contacts: imported });
        return store.state.contacts === imported;
      },
      setAlertMessage: (text) => store.update({ alertMessage: text }),
      setDialpadTonesEnabled: (on) => store.update({ dialpadTonesEnabled: on }),
      setIncomingRingtoneEnabled: (on) => store.update({ incomingRingtoneEnabled: on }),
      playLocalDtmfTone: (key) => this.calls.actions.playLocalDtmfTone(key),
      simulateIncomingCall: () => this.calls.actions.simulateIncomingCall(),
      addCall: (number) => this.calls.actions.addCall(number),
      resumeCall: (id) => this.calls.actions.resumeCall(id),
      transferCall: (number) => this.calls.actions.transferCall(number),
      transferToCurrentCall: (id) => this.calls.actions.transferToCurrentCall(id),
      answerWaitingCall: (id, endCurrent) => this.calls.actions.answerWaitingCall(id, endCurrent),
      declineWaitingCall: (id) => this.calls.actions.declineWaitingCall(id),
      mergeCalls: (id) => this.calls.actions.mergeCalls(id),
    };
  }
}

/** The hidden player of the far end's audio. */
function createRemoteAudio(): HTMLAudioElement {
  const audio = document.createElement('audio');
  audio.id = 'remoteAudio';
  audio.autoplay = true;
  audio.style.display = 'none';
  document.body.appendChild(audio);
  return audio;
}

/** Missed-call notices through the desktop host, for a page that lives in its window. */
function desktopNotices(store: PhoneStore): MissedCallNoticeDependencies {
  return {
    store,
    inSight: windowInSight,
    onUserInput: (listener) => {
      const options = { capture: true, passive: true };
      window.addEventListener('pointerdown', listener, options);
      window.addEventListener('keydown', listener, options);
      return () => {
        window.removeEventListener('pointerdown', listener, options);
        window.removeEventListener('keydown', listener, options);
      };
    },
    notify: (caller) => {
      invokeHost('notify_missed_call', { caller }).catch((error: unknown) =>
        console.error('SIP Context: The missed-call notice failed:', error),
      );
    },
  };
}
