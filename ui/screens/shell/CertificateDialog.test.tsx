import { cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CertificateQuestion } from '../../engine/prompts';
import { renderWithSip } from '../../testing/fakeSip';
import { CertificateDialog } from './CertificateDialog';

const NEW = 'ab'.repeat(32);
const OLD = '0f'.repeat(32);
const shown = (hex: string) => hex.toUpperCase().match(/../g)!.join(':');

afterEach(cleanup);

const question = (pinnedFingerprint: string | null): CertificateQuestion => ({
  host: 'pbx.lan',
  port: 8089,
  fingerprint: NEW,
  pinnedFingerprint,
});

function renderQuestion(certificate: CertificateQuestion | null) {
  const answerCertificate = vi.fn();
  renderWithSip(<CertificateDialog />, {}, { certificate, answerCertificate });
  return answerCertificate;
}

describe('CertificateDialog', () => {
  it('shows nothing without a question', () => {
    renderQuestion(null);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    ['first use', null, 'Untrusted Certificate', 'Trust', [NEW]],
    ['a changed certificate', OLD, 'Certificate Changed', 'Trust New', [OLD, NEW]],
  ])('%s: who it is, the fingerprints, and the choice', async (_, pinned, title, trust, prints) => {
    const user = userEvent.setup();
    const answer = renderQuestion(question(pinned));
    const dialog = screen.getByRole('alertdialog', { name: title });
    expect(dialog).toHaveTextContent('pbx.lan:8089');
    const values = [...dialog.querySelectorAll('.certificate-fingerprint-value')];
    expect(values.map((value) => value.textContent)).toEqual(prints.map(shown));

    await user.click(screen.getByRole('button', { name: "Don't Trust" }));
    await user.click(screen.getByRole('button', { name: trust }));
    expect(answer.mock.calls).toEqual([[false], [true]]);
  });

  it('holds the keyboard: the focus moves in, and Escape refuses', async () => {
    const user = userEvent.setup();
    const answer = renderQuestion(question(null));
    // The trap moves the focus in on the next task.
    await waitFor(() =>
      expect(screen.getByRole('alertdialog')).toContainElement(
        document.activeElement as HTMLElement,
      ),
    );
    await user.keyboard('{Escape}');
    expect(answer.mock.calls).toEqual([[false]]);
  });
});
