import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { SipProvider } from './bindings/SipProvider';
import { installErrorReporters } from './errorReporters';
import { AppShell } from './screens/AppShell';
import { ThemeProvider } from './theme/ThemeProvider';
import './theme/fonts.css';
import './theme/theme.css';
import { UpdateProvider } from './update/UpdateProvider';

/** The loader stays for one full sweep; every provider timer counts from the render. */
const START_DELAY_MS = 1250;

if (typeof window !== 'undefined') installErrorReporters();

setTimeout(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <ThemeProvider>
        <UpdateProvider>
          <SipProvider>
            <AppShell />
          </SipProvider>
        </UpdateProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}, START_DELAY_MS);
