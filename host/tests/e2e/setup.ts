// Every test file of the suite: its temporary per-user folders go when the file is done.
import { afterAll } from 'vitest';
import { removeTempHomes } from './host';

afterAll(removeTempHomes);
