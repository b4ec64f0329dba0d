import { describe, expect, it } from 'vitest';
import { formatCallDuration, suggestedContactName } from './callHistory';

describe('formatCallDuration', () => {
  it.each([
    [undefined, ''],
    [0, ''],
    [1, '1s'],
    [45, '45s'],
    [59, '59s'],
    [60, '1m 0s'],
    [61, '1m 1s'],
    [120, '2m 0s'],
    [3725, '62m 5s'],
  ])('%s seconds read %j', (seconds, text) => {
    expect(formatCallDuration(seconds)).toBe(text);
  });
});

describe('suggestedContactName', () => {
  it.each([
    ['Unknown', ''],
    ['Unknown Contact', ''],
    ['caller UNKNOWN', ''],
    ['2004', ''],
    ['', ''],
    [undefined, ''],
    ['Incoming Caller', 'Incoming Caller'],
    ['Room 12', 'Room 12'],
  ])('%j suggests %j', (name, suggestion) => {
    expect(suggestedContactName(name)).toBe(suggestion);
  });
});
