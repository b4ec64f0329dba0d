// The phone engine on its own, without React and the screens: loaded into a blank page by the call
// benchmark to tell the engine's share of call set-up from the screens'.
import { PhoneEngine } from '../ui/engine/phoneEngine';

const engine = new PhoneEngine();
engine.start();
window.__talveraEngine = engine;
