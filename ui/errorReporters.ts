// Blocking reports of anything that escapes the UI, installed before the first render.

function stackOf(error: unknown): string {
  return String((error as { stack?: unknown } | null | undefined)?.stack);
}

export function crashReport(
  message: string | Event,
  source?: string,
  line?: number,
  column?: number,
  error?: unknown,
): string {
  return [
    `CRASH ERROR: ${String(message)}`,
    `Source: ${source}`,
    `Line: ${line}:${column}`,
    `Stack: ${stackOf(error)}`,
  ].join('\n');
}

export function rejectionReport(reason: unknown): string {
  const message = (reason as { message?: unknown } | null | undefined)?.message;
  const text = typeof message === 'string' && message !== '' ? message : String(reason);
  return [`UNHANDLED REJECTION: ${text}`, `Stack: ${stackOf(reason)}`].join('\n');
}

function report(text: string) {
  console.error(text);
  window.alert(text);
}

export function installErrorReporters(target: Window = window) {
  target.onerror = (message, source, line, column, error) => {
    report(crashReport(message, source, line, column, error));
    // Leave the browser's own reporting in place.
    return false;
  };
  target.onunhandledrejection = (event) => report(rejectionReport(event.reason));
}
