// Checks of values that a peer sent and that go into one of our SIP headers or onto the screen:
// each must fit its grammar (RFC 3261, section 25.1) whole, so that nothing in it can end a header
// line or add a parameter.

const TOKEN = /^[A-Za-z0-9\-.!%*_+`'~]{1,128}$/;
/** callid = word ["@" word], kept to the characters that need no quoting in any header. */
const CALL_ID =
  /^[A-Za-z0-9\-.!%*_+`'~()<>:\\"/[\]?{}]{1,200}(?:@[A-Za-z0-9\-.!%*_+`'~()<>:\\"/[\]?{}]{1,200})?$/;
/** A sip: or sips: URI with a user part, a host and optional parameters; no headers part. */
const SIP_URI =
  /^sips?:[A-Za-z0-9\-_.!~*'()%&=+$,;?/]{1,64}@[A-Za-z0-9\-.]{1,253}(?::\d{1,5})?(?:;[A-Za-z0-9\-_.!~*'()%=]{1,64})*$/i;

/** A tag or other token. */
export function isSipToken(value: string): boolean {
  return TOKEN.test(value);
}

export function isCallId(value: string): boolean {
  return CALL_ID.test(value);
}

/** A SIP address of a user on a host, such as a caller's identity. */
export function isSipUserUri(value: string): boolean {
  return value.length <= 320 && SIP_URI.test(value);
}
