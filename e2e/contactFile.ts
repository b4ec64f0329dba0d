// A vCard file whose import preview shows every part: new contacts, a number already in the
// address book (a seed contact's), a card without a number, and names too long for one line.
const card = (lines: string) => `BEGIN:VCARD\r\nVERSION:3.0\r\n${lines}\r\nEND:VCARD\r\n`;

export const PREVIEW_FILE = {
  name: 'address-book-exported-from-an-old-phone-with-a-very-long-file-name.vcf',
  mimeType: 'text/vcard',
  buffer: Buffer.from(
    card('FN:Anna Berg\r\nTEL;TYPE=CELL:0701 234 567\r\nTEL;TYPE=WORK:08 555 1234') +
      card('FN:Mobile Zovuzudod\r\nTEL:2002') +
      card(
        'FN:Maximiliana Theodora Wilhelmina von Hohenberg-Schwarzenfeld\r\nEMAIL:max@example.org',
      ) +
      card('TEL:0709 999 999'),
  ),
};
