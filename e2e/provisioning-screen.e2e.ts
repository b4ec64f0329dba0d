// A newcomer's first minutes, through the screens only: open the phone, go to Settings, type the
// activation code of the local test bench, and see the extension connect.
import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { openPhone } from './browser';
import { browserPerFile } from './browserPerFile';

const { good } = JSON.parse(
  readFileSync(new URL('../testbed/provisioning/codes.json', import.meta.url), 'utf8'),
) as { good: { code: string } };

const browser = browserPerFile();

it('activating with the printed code connects extension 2003', async () => {
  const { page } = await openPhone(browser());
  const pill = page.locator('.registration-pill');
  await expect.poll(() => pill.textContent(), { timeout: 10_000 }).toBe('Disconnected');
  await pill.click();
  await page.getByLabel('Activation API Server').fill('http://127.0.0.1:8090/api');
  await page.getByLabel('6-Digit Activation Code').fill(good.code);
  await page.getByRole('button', { name: 'Activate Device' }).click();
  await expect.poll(() => pill.textContent(), { timeout: 15_000 }).toBe('Connected');
  const stored = await page.evaluate(() => ({ ...localStorage }));
  expect(JSON.parse(stored.sip_config).username).toBe('2003');
  expect(JSON.stringify(stored)).not.toContain('tp-2003-secret');
});
