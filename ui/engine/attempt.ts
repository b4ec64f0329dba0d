/** Runs a library call that may fail either way, at once or later, as one promise. */
export function attempt(run: () => Promise<unknown>): Promise<unknown> {
  try {
    return run();
  } catch (error) {
    return Promise.reject(error);
  }
}
