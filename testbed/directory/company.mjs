// Writes the test company as LDIF on stdout: the same 10,000 people at every run (a fixed seed),
// with the softphone's extensions as two colleagues of their own.
//   node company.mjs SUFFIX COUNT
const [suffix = 'dc=talvera,dc=test', countText = '10000'] = process.argv.slice(2);
const count = Number(countText);

const givenNames = [
  'Anna',
  'Bruno',
  'Chiara',
  'Daniel',
  'Elena',
  'Felix',
  'Greta',
  'Hugo',
  'Ines',
  'Jonas',
  'Klara',
  'Lukas',
  'Marta',
  'Nils',
  'Olga',
  'Paul',
  'Rita',
  'Stefan',
  'Tanja',
  'Ulrich',
  'Vera',
  'Walter',
  'Yvonne',
  'Zoran',
  'Amélie',
  'Björn',
  'Çelik',
  'Dörte',
  'Émile',
  'Søren',
];
const surnames = [
  'Albrecht',
  'Bauer',
  'Castillo',
  'Dietrich',
  'Eriksson',
  'Fischer',
  'García',
  'Hoffmann',
  'Ivanova',
  'Jansen',
  'Keller',
  'Lindqvist',
  'Moreau',
  'Novak',
  'Olsen',
  'Petrov',
  'Quinn',
  'Rossi',
  'Schmidt',
  'Torres',
  'Ungar',
  'Vogel',
  'Weber',
  'Xu',
  'Yilmaz',
  'Zimmermann',
  'Brandt',
  'Costa',
  'Dubois',
  'Engel',
  'Fontaine',
  'Gruber',
  'Horvath',
  'Kowalski',
  'Lang',
  "O'Brien",
  'Müller',
  'Nakamura',
  'Peters',
  'Richter',
];
const departments = [
  'Sales',
  'Support',
  'Engineering',
  'Finance',
  'Marketing',
  'Legal',
  'Operations',
  'Human Resources',
];
const titles = [
  'Assistant',
  'Specialist',
  'Team Lead',
  'Manager',
  'Director',
  'Engineer',
  'Analyst',
  'Coordinator',
];

// A small linear congruential generator: the same sequence on every machine.
let seed = 20260101;
const next = (range) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  // The low bits of such a generator repeat quickly: use the high ones.
  return Math.floor(seed / 65536) % range;
};
const pad = (value, width) => String(value).padStart(width, '0');
const ascii = (text) =>
  text
    .normalize('NFD')
    .replace(/[^A-Za-z]/g, '')
    .toLowerCase();
// Values that are not plain ASCII are written base64, as LDIF asks.
const line = (name, value) =>
  /^[\x20-\x7e]*$/.test(value) && !/^[ :<]/.test(value)
    ? `${name}: ${value}`
    : `${name}:: ${Buffer.from(value, 'utf8').toString('base64')}`;

const out = [];
const entry = (lines) => out.push(lines.join('\n'), '');
const base = suffix.split(',')[0].split('=')[1];
entry([
  `dn: ${suffix}`,
  'objectClass: dcObject',
  'objectClass: organization',
  `o: ${base}`,
  `dc: ${base}`,
]);
entry([`dn: ou=people,${suffix}`, 'objectClass: organizationalUnit', 'ou: people']);

function person(uid, given, sn, attributes) {
  entry([
    `dn: uid=${uid},ou=people,${suffix}`,
    'objectClass: inetOrgPerson',
    `uid: ${uid}`,
    line('cn', `${given} ${sn}`),
    line('givenName', given),
    line('sn', sn),
    ...attributes,
  ]);
}

for (let i = 0; i < count; i++) {
  const given = givenNames[next(givenNames.length)];
  const sn = surnames[next(surnames.length)];
  const department = departments[next(departments.length)];
  const title = titles[next(titles.length)];
  const work = `55${pad(i, 5)}`;
  const attributes = [
    line('mail', `${ascii(given)}.${ascii(sn)}.${i}@talvera.test`),
    line('title', `${department} ${title}`),
    line('ou', department),
    `telephoneNumber: +1 212 ${work.slice(0, 3)} ${work.slice(3)}`,
  ];
  // Most have a mobile, every tenth a second desk line, every seventh a home number.
  if (next(5) !== 0) attributes.push(`mobile: +1 917 ${pad(next(1000), 3)} ${pad(next(10000), 4)}`);
  if (i % 10 === 3) attributes.push(`telephoneNumber: +1 212 556 ${pad(i % 10000, 4)}`);
  if (i % 7 === 5)
    attributes.push(`homePhone: +1 718 ${pad(next(1000), 3)} ${pad(next(10000), 4)}`);
  person(`p${pad(i, 5)}`, given, sn, attributes);
}
// The softphone's extensions, so a call from it has a name in the directory.
person('softphone-2010', 'Rosa', 'Baresi', [
  'telephoneNumber: 2010',
  'title: Reception',
  'ou: Front Desk',
]);
person('softphone-2011', 'Theo', 'Baresi', [
  'telephoneNumber: 2011',
  'title: Reception',
  'ou: Front Desk',
]);
process.stdout.write(out.join('\n'));
