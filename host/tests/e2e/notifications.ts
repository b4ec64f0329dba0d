// The notification stand-in (notification_service.py) on the suite's private session bus: what
// the phone showed and withdrew, and a user choosing an action of a notice.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { ROOT, tempHome } from './host';

const run = promisify(execFile);

export interface Notice {
  id: number;
  appName: string;
  appIcon: string;
  summary: string;
  body: string;
  actions: string[];
  hints: Record<string, string | number>;
  timeout: number;
}

export interface NotificationService {
  process: ChildProcess;
  /** The notices shown so far, in order. */
  notices(): Notice[];
  /** The ids of the notices withdrawn so far, in order. */
  closed(): number[];
}

/** Starts the stand-in; `actions: false` makes it say it draws no action buttons. */
export async function startNotificationService(
  options: { actions?: boolean } = {},
): Promise<NotificationService> {
  const record = join(tempHome(), 'notices.jsonl');
  const args = [record, ...(options.actions === false ? ['--no-actions'] : [])];
  const started = spawn(join(ROOT, 'host/tests/e2e/notification_service.py'), args, {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise<void>((ready, fail) => {
    started.stdout!.once('data', () => ready());
    started.once('exit', (code) => fail(new Error(`the notification service ended: ${code}`)));
  });
  const entries = () =>
    existsSync(record)
      ? readFileSync(record, 'utf8')
          .trim()
          .split('\n')
          .map((line) => JSON.parse(line) as Notice & { closed?: number })
      : [];
  return {
    process: started,
    notices: () => entries().filter((entry) => entry.closed === undefined),
    closed: () => entries().flatMap((entry) => (entry.closed === undefined ? [] : [entry.closed])),
  };
}

/** The user chooses `action` on the notice `id` (its body is "default"). */
export async function chooseOnNotice(id: number, action: string): Promise<void> {
  await run('gdbus', [
    'call',
    '--session',
    '--dest',
    'org.freedesktop.Notifications',
    '--object-path',
    '/org/freedesktop/Notifications',
    '--method',
    'org.talvera.test.NotificationClicks.Click',
    String(id),
    action,
  ]);
}
