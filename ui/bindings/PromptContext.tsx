import { createContext, useContext } from 'react';
import type { Prompts } from '../engine/prompts';

/** The engine's questions to the user; SipProvider fills it, tests may provide a fake. */
export const PromptContext = createContext<Prompts | null>(null);

export function usePrompts(): Prompts {
  const prompts = useContext(PromptContext);
  if (!prompts) throw new Error('usePrompts must be used within a SipProvider');
  return prompts;
}
