import { afterEach, describe, expect, it, vi } from 'vitest';
import { crashReport, installErrorReporters, rejectionReport } from './errorReporters';

describe('error reporters', () => {
  afterEach(() => {
    window.onerror = null;
    window.onunhandledrejection = null;
    vi.restoreAllMocks();
  });

  it('writes a crash as four lines, "undefined" for a missing stack', () => {
    const error = Object.assign(new Error('boom'), { stack: 'Error: boom\n  at f' });
    expect(crashReport('Uncaught Error: boom', 'http://x/a.js', 12, 7, error)).toBe(
      'CRASH ERROR: Uncaught Error: boom\nSource: http://x/a.js\nLine: 12:7\nStack: Error: boom\n  at f',
    );
    expect(crashReport('Script error.', '', 0, 0)).toBe(
      'CRASH ERROR: Script error.\nSource: \nLine: 0:0\nStack: undefined',
    );
  });

  it.each([
    [Object.assign(new Error('nope'), { stack: 'S' }), 'UNHANDLED REJECTION: nope\nStack: S'],
    [Object.assign(new Error(''), { stack: 'S' }), 'UNHANDLED REJECTION: Error\nStack: S'],
    ['plain text', 'UNHANDLED REJECTION: plain text\nStack: undefined'],
    [undefined, 'UNHANDLED REJECTION: undefined\nStack: undefined'],
  ])('writes a rejection of %j', (reason, text) => {
    expect(rejectionReport(reason)).toBe(text);
  });

  it('logs and alerts, leaving the browser its own report', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    installErrorReporters();

    const handled = window.onerror!('m', 's', 1, 2, undefined);
    expect(handled).toBe(false);
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', { value: 'why' });
    window.onunhandledrejection!(rejection);

    const texts = [
      'CRASH ERROR: m\nSource: s\nLine: 1:2\nStack: undefined',
      'UNHANDLED REJECTION: why\nStack: undefined',
    ];
    expect(log.mock.calls.map((call) => call[0])).toEqual(texts);
    expect(alert.mock.calls.map((call) => call[0])).toEqual(texts);
  });
});
