import { Filter, KeyRound, Server, UserRound, Users } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useDirectory } from '../../bindings/SipContext';
import {
  ACTIVE_DIRECTORY_SCHEMA,
  OPENLDAP_SCHEMA,
  attributeList,
  directoryConfigProblem,
  isLdaps,
  type DirectoryConfig,
} from '../../engine/directoryConfig';
import { TextField } from '../../widgets/TextField';
import { SwitchRow } from './SettingsRows';

type Form = Omit<DirectoryConfig, 'numberAttributes'> & { numberAttributes: string };

const formOf = (config: DirectoryConfig): Form => ({
  ...config,
  numberAttributes: config.numberAttributes.join(', '),
});

const configOf = (form: Form): DirectoryConfig => ({
  ...form,
  url: form.url.trim(),
  baseDn: form.baseDn.trim(),
  bindDn: form.bindDn.trim(),
  filter: form.filter.trim(),
  nameAttribute: form.nameAttribute.trim(),
  startTls: form.startTls && !isLdaps(form.url.trim()),
  numberAttributes: attributeList(form.numberAttributes),
});

const SCHEMAS = { openLdap: OPENLDAP_SCHEMA, activeDirectory: ACTIVE_DIRECTORY_SCHEMA };

interface Outcome {
  ok: boolean;
  text: string;
}

/**
 * Settings > Directory: the company's LDAP server, searched from Contacts and the Keypad and
 * asked for the names of callers. Only the desktop host speaks LDAP, so a browser says so.
 */
export function DirectoryCard() {
  const directory = useDirectory();
  const settings = directory.settings;
  const [form, setForm] = useState(() => formOf(settings.config()));
  /** The password typed since the card opened; the saved one never comes back to the page. */
  const [password, setPassword] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState<'saving' | 'testing' | null>(null);

  if (!settings.supported()) {
    return (
      <div className="settings-card">
        <h2 className="settings-heading">🏢 Directory</h2>
        <p className="settings-hint">
          The company directory is searched by the desktop app; in a web browser it is off.
        </p>
      </div>
    );
  }

  const change = (changes: Partial<Form>) => {
    setForm((current) => ({ ...current, ...changes }));
    setOutcome(null);
  };
  const config = configOf(form);
  const problem = directoryConfigProblem(config);

  /** Stores the settings and a newly typed password; false when something could not be. */
  const save = async (): Promise<boolean> => {
    if (!settings.save(config)) return false;
    // Anonymous binds need no password: one kept for a former bind DN is removed.
    const newPassword = config.bindDn ? password : '';
    if (newPassword !== null && !(await settings.savePassword(newPassword))) return false;
    setPassword(null);
    return true;
  };

  const run = async (doing: 'saving' | 'testing', work: () => Promise<Outcome | null>) => {
    setBusy(doing);
    setOutcome(null);
    try {
      setOutcome(await work());
    } finally {
      setBusy(null);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run('saving', async () =>
      (await save()) ? { ok: true, text: 'Directory settings saved.' } : null,
    );
  };
  const test = () => void run('testing', async () => ((await save()) ? directory.test() : null));

  return (
    <div className="settings-card">
      <h2 className="settings-heading">🏢 Directory</h2>
      <p className="settings-hint directory-intro">
        Search your company&apos;s LDAP directory from Contacts and the Keypad, and see the names of
        callers who are not in your contacts. Leave the server empty to turn it off.
      </p>
      <form className="form-stack" onSubmit={submit} noValidate>
        <TextField
          label="Server"
          icon={Server}
          hint="ldaps:// encrypts the connection; ldap:// only with StartTLS below."
          type="url"
          autoComplete="off"
          placeholder="ldaps://ldap.example.com"
          value={form.url}
          onValueChange={(url) => change({ url })}
        />
        <SwitchRow
          label="StartTLS"
          hint="Encrypt an ldap:// connection before signing in"
          checked={config.startTls}
          disabled={isLdaps(config.url)}
          onChange={(startTls) => change({ startTls })}
        />
        <TextField
          label="Base DN"
          icon={Users}
          placeholder="dc=example,dc=com"
          autoComplete="off"
          value={form.baseDn}
          onValueChange={(baseDn) => change({ baseDn })}
        />
        <TextField
          label="Bind DN"
          icon={UserRound}
          hint="Empty searches anonymously."
          placeholder="cn=phone,ou=services,dc=example,dc=com"
          autoComplete="off"
          value={form.bindDn}
          onValueChange={(bindDn) => change({ bindDn })}
        />
        <TextField
          label="Bind Password"
          icon={KeyRound}
          hint="Kept in the system's keyring and never shown again; leave empty to keep the saved one."
          type="password"
          autoComplete="new-password"
          disabled={!form.bindDn.trim()}
          value={password ?? ''}
          onValueChange={setPassword}
        />
        <SchemaChoice onChoose={(schema) => change(formOf({ ...config, ...SCHEMAS[schema] }))} />
        <TextField
          label="Search Filter"
          icon={Filter}
          hint="{query} stands for the text you search for; it is escaped before it is sent."
          autoComplete="off"
          spellCheck={false}
          value={form.filter}
          onValueChange={(filter) => change({ filter })}
        />
        <TextField
          label="Name Attribute"
          autoComplete="off"
          spellCheck={false}
          value={form.nameAttribute}
          onValueChange={(nameAttribute) => change({ nameAttribute })}
        />
        <TextField
          label="Number Attributes"
          hint="Separated by commas, most used first."
          autoComplete="off"
          spellCheck={false}
          value={form.numberAttributes}
          onValueChange={(numberAttributes) => change({ numberAttributes })}
        />
        {problem && <p className="settings-hint directory-problem">{problem}</p>}
        <div className="directory-buttons">
          <button
            type="submit"
            className="pill-button tone-primary"
            disabled={busy !== null || !!problem}
          >
            Save
          </button>
          <button
            type="button"
            className="pill-button tone-primary"
            disabled={busy !== null || !!problem || !config.url}
            onClick={test}
          >
            {busy === 'testing' ? 'Testing…' : 'Test Connection'}
          </button>
        </div>
      </form>
      <p
        role="status"
        className={`settings-hint directory-outcome${outcome && !outcome.ok ? ' is-failed' : ''}`}
      >
        {outcome?.text}
      </p>
    </div>
  );
}

/** Fills the filter and attributes for the kind of server in one click. */
function SchemaChoice({ onChoose }: { onChoose: (schema: keyof typeof SCHEMAS) => void }) {
  return (
    <div>
      <p className="switch-label" id="directory-type">
        Server Type
      </p>
      <p className="settings-hint">Fills the filter and attributes below for that kind of server</p>
      <div className="segmented" role="group" aria-labelledby="directory-type">
        <button type="button" className="segment" onClick={() => onChoose('openLdap')}>
          OpenLDAP
        </button>
        <button type="button" className="segment" onClick={() => onChoose('activeDirectory')}>
          Active Directory
        </button>
      </div>
    </div>
  );
}
