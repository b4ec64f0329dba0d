import { FileWarning, Upload, X } from 'lucide-react';
import { useId, useState } from 'react';
import type { DuplicateChoice } from '../../engine/contactTransfer/importEntries';
import type { ImportPreview } from '../../engine/contactTransfer/importPlan';
import { DialogAction, DialogCard } from '../../widgets/DialogCard';
import type { ImportState } from './useContactImport';

/** The problems listed one by one; a long list stops here and says how many more there are. */
const LISTED_PROBLEMS = 50;

const plural = (count: number, one: string, many: string) =>
  `${count.toLocaleString()} ${count === 1 ? one : many}`;

function ProblemList({ problems }: { problems: ImportPreview['problems'] }) {
  const headingId = useId();
  if (!problems.length) return null;
  const more = problems.length - LISTED_PROBLEMS;
  return (
    <section className="import-problems" aria-labelledby={headingId}>
      <h3 id={headingId} className="import-section-title">
        <FileWarning size={16} aria-hidden="true" />
        {plural(problems.length, 'entry', 'entries')} not understood
      </h3>
      <ul className="import-problem-list" tabIndex={0} aria-labelledby={headingId}>
        {problems.slice(0, LISTED_PROBLEMS).map(({ where, reason }, index) => (
          <li key={index} className="import-problem">
            <span className="import-problem-where">{where}</span>
            <span className="import-problem-reason">{reason}</span>
          </li>
        ))}
        {more > 0 && <li className="import-problem">and {more} more</li>}
      </ul>
    </section>
  );
}

function DuplicateChoices({
  count,
  choice,
  onChoose,
}: {
  count: number;
  choice: DuplicateChoice;
  onChoose: (choice: DuplicateChoice) => void;
}) {
  const name = useId();
  const options: [DuplicateChoice, string][] = [
    ['skip', 'Skip them (keep the contacts as they are)'],
    ['update', 'Update them with the names from the file'],
  ];
  return (
    <fieldset className="import-duplicates">
      <legend className="import-section-title">
        {plural(count, 'number is', 'numbers are')} already in Contacts
      </legend>
      {options.map(([value, label]) => (
        <label key={value} className="import-choice">
          <input
            type="radio"
            name={name}
            value={value}
            checked={choice === value}
            onChange={() => onChoose(value)}
          />
          {label}
        </label>
      ))}
    </fieldset>
  );
}

/** The preview of an import, or why the file cannot be imported; nothing is stored before "Import". */
export function ImportDialog({
  state,
  onConfirm,
  onChooseAnother,
  onClose,
}: {
  state: Exclude<ImportState, { step: 'closed' }>;
  onConfirm: (duplicates: DuplicateChoice) => void;
  onChooseAnother: () => void;
  onClose: () => void;
}) {
  const [choice, setChoice] = useState<DuplicateChoice>('skip');
  return (
    <DialogCard label="Import Contacts" onClose={onClose}>
      <h2 className="dialog-heading">Import Contacts</h2>
      <p className="import-file" title={state.fileName}>
        {state.fileName}
      </p>
      {state.step === 'reading' && (
        <p className="import-status" role="status">
          Reading the file…
        </p>
      )}
      {state.step === 'failed' && (
        <>
          <p className="import-message" role="alert">
            {state.message} Nothing was imported.
          </p>
          <div className="dialog-actions">
            <DialogAction icon={Upload} tone="primary" onClick={onChooseAnother}>
              Choose Another File
            </DialogAction>
            <DialogAction icon={X} tone="tertiary" onClick={onClose}>
              Close
            </DialogAction>
          </div>
        </>
      )}
      {state.step === 'preview' && (
        <>
          <p className="import-summary" role="status">
            {plural(state.preview.fresh.length, 'new contact', 'new contacts')}
          </p>
          {state.preview.duplicates.length > 0 && (
            <DuplicateChoices
              count={state.preview.duplicates.length}
              choice={choice}
              onChoose={setChoice}
            />
          )}
          <ProblemList problems={state.preview.problems} />
          {state.notStored && (
            <p className="import-message" role="alert">
              Nothing was imported: the contacts could not be stored. Delete contacts or calls you
              no longer need, then try again.
            </p>
          )}
          <div className="dialog-actions">
            <DialogAction icon={Upload} tone="success" onClick={() => onConfirm(choice)}>
              Import
            </DialogAction>
            <DialogAction icon={X} tone="tertiary" onClick={onClose}>
              Cancel
            </DialogAction>
          </div>
        </>
      )}
    </DialogCard>
  );
}
