/** Runs a library call that may fail either way, at once or later, as one promise. */
export function attempt(run: () => Promise<unknown>): Promise<unknown> {
  try {
    // A call that returns no promise (an older media element) counts as done at once.
    return Promise.resolve(run());
  } catch (error) {
    return Promise.reject(error);
  }
}
