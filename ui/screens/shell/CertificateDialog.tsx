import { ShieldAlert } from 'lucide-react';
import { usePrompts } from '../../bindings/PromptContext';
import { formatFingerprint, type CertificateQuestion } from '../../engine/prompts';
import '../../update/UpdateDialog.css';
import './certificate.css';
import { Dialog } from '../../widgets/Dialog';

/**
 * A server presented a certificate that is neither publicly trusted nor the one trusted before:
 * who it is, the certificate's fingerprint (beside the former one when it changed), and the
 * user's choice. Over everything, the update dialog included.
 */
export function CertificateDialog() {
  const { certificate, answerCertificate } = usePrompts();
  if (!certificate) return null;
  return <CertificateQuestionDialog certificate={certificate} answer={answerCertificate} />;
}

/** The question itself; it holds the keyboard, and Escape refuses as "Don't Trust" does. */
function CertificateQuestionDialog({
  certificate,
  answer,
}: {
  certificate: CertificateQuestion;
  answer: (trust: boolean) => void;
}) {
  const { host, port, fingerprint, pinnedFingerprint } = certificate;
  const changed = pinnedFingerprint !== null;
  return (
    <Dialog
      backdropClassName="update-dialog-backdrop certificate-dialog-backdrop"
      className="update-dialog certificate-dialog"
      role="alertdialog"
      labelledBy="certificate-dialog-title"
      describedBy="certificate-dialog-text"
      active
      onClose={() => answer(false)}
    >
      <div className="certificate-dialog-icon">
        <ShieldAlert size={28} aria-hidden="true" />
      </div>
      <h2 id="certificate-dialog-title" className="update-dialog-title">
        {changed ? 'Certificate Changed' : 'Untrusted Certificate'}
      </h2>
      <p id="certificate-dialog-text" className="certificate-dialog-text">
        {changed ? (
          <>
            The server <strong>{`${host}:${port}`}</strong> now presents a different certificate
            from the one you trusted. A renewed certificate does this, and so does someone listening
            in between. Trust it only if your administrator confirms the new fingerprint.
          </>
        ) : (
          <>
            The server <strong>{`${host}:${port}`}</strong> presents a certificate that is not
            publicly trusted. Trust it only if its fingerprint matches the one your administrator
            gave you.
          </>
        )}
      </p>
      {changed && <Fingerprint label="Trusted before (SHA-256)" value={pinnedFingerprint} />}
      <Fingerprint
        label={changed ? 'Presented now (SHA-256)' : 'SHA-256 fingerprint'}
        value={fingerprint}
      />
      <div className="update-dialog-actions">
        <button type="button" className="update-dialog-later" onClick={() => answer(false)}>
          Don&apos;t Trust
        </button>
        <button type="button" className="update-dialog-update" onClick={() => answer(true)}>
          {changed ? 'Trust New' : 'Trust'}
        </button>
      </div>
    </Dialog>
  );
}

function Fingerprint({ label, value }: { label: string; value: string }) {
  return (
    <div className="update-dialog-notes certificate-fingerprint">
      <h3 className="update-dialog-notes-label">{label}</h3>
      <p className="certificate-fingerprint-value">{formatFingerprint(value)}</p>
    </div>
  );
}
