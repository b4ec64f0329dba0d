import { useEffect, useEffectEvent } from 'react';
import { createPortal } from 'react-dom';
import { Dialog, DialogCloseButton } from '../../widgets/Dialog';
import { readActivationPayload, type ActivationPayload } from './qrPayload';

export const QR_READER_ID = 'qr-reader';

/** Time for the overlay's host element to be laid out before the scanner draws into it. */
const START_DELAY_MS = 100;

/** How long after a close a camera that was still starting is watched for and stopped. */
const LATE_CAMERA_WATCH_MS = 15_000;

function stopVideoTracks(container: Element): void {
  for (const video of container.querySelectorAll('video')) {
    const stream = video.srcObject;
    if (stream instanceof MediaStream) stream.getTracks().forEach((track) => track.stop());
  }
}

/**
 * Stops every camera stream drawn into `container`, now and for a while after: the scanner only
 * stops a camera it already counts as running, so one closed while it was still starting would
 * otherwise stay on.
 */
function releaseCamera(container: Element): void {
  stopVideoTracks(container);
  const watcher = new MutationObserver(() => stopVideoTracks(container));
  watcher.observe(container, { childList: true, subtree: true });
  window.setTimeout(() => watcher.disconnect(), LATE_CAMERA_WATCH_MS);
}

/**
 * Camera QR scanning over the whole window. The scanner library is loaded only when the overlay
 * opens; the camera is released whenever the overlay goes away. `onPayload` runs once, after the
 * scanner was cleared for a good activation payload.
 */
export function QrScannerOverlay({
  onClose,
  onPayload,
}: {
  onClose: () => void;
  onPayload: (payload: ActivationPayload) => void;
}) {
  const deliver = useEffectEvent(onPayload);

  useEffect(() => {
    const reader = document.getElementById(QR_READER_ID);
    let closed = false;
    let scanner: import('html5-qrcode').Html5QrcodeScanner | null = null;
    let taken = false;

    const start = async () => {
      try {
        const { Html5QrcodeScanner } = await import('html5-qrcode');
        if (closed || !document.getElementById(QR_READER_ID)) return;
        const running = new Html5QrcodeScanner(
          QR_READER_ID,
          { fps: 10, qrbox: { width: 250, height: 250 } },
          false,
        );
        scanner = running;
        running.render(
          (text) => {
            if (taken) return;
            const payload = readActivationPayload(text);
            if (!payload) return;
            taken = true;
            scanner = null; // cleared here, so the close must not clear it again
            running.clear().then(
              () => {
                if (!closed) deliver(payload); // "Close" pressed meanwhile wins
              },
              (error) => {
                console.error('Failed to clear QR scanner:', error);
                scanner = running;
              },
            );
          },
          () => {}, // called for every frame without a code
        );
      } catch (error) {
        console.error('Failed to initialize QR scanner:', error);
      }
    };

    const timer = window.setTimeout(start, START_DELAY_MS);
    return () => {
      closed = true;
      window.clearTimeout(timer);
      scanner?.clear().catch((error) => console.error('Error clearing scanner on unmount:', error));
      scanner = null;
      if (reader) releaseCamera(reader);
    };
  }, []);

  // Over the whole window, calls included, so it holds the keyboard whatever is beneath.
  return createPortal(
    <Dialog
      backdropClassName="qr-overlay"
      className="qr-card"
      label="Scan Activation QR"
      active
      onClose={onClose}
    >
      <div className="qr-card-header">
        <h2 className="qr-card-title">Scan Activation QR</h2>
        <DialogCloseButton className="qr-close" onClose={onClose}>
          Close
        </DialogCloseButton>
      </div>
      <div id={QR_READER_ID} className="qr-reader" />
      <p className="qr-caption">
        Align the QR code displayed on your TalveraPBX desktop index page.
      </p>
    </Dialog>,
    document.body,
  );
}
