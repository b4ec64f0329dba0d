import settings from '../build-settings.json';

/** Build-time settings shared with the host build (build-settings.json). */
export const buildSettings: Readonly<typeof settings> = settings;
