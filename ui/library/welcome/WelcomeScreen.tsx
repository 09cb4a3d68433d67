// The first-start welcome card over the library page, with its permission page.
import { useEffect, useState } from 'preact/hooks';
import { routes } from '../../shared/bridge';
import { logFailure } from '../../shared/failure';
import { useLaunchAtLogin } from '../../shared/launch-at-login';
import { accessibilityInstructions, welcomeShortcutHint } from '../../shared/platform-guidance';
import { useStore } from '../../shared/state';
import { drag, useLibrary } from '../context';
import { MoonIcon, SunIcon } from '../../shared/icons';
import { openAccessibilitySettings } from './Accessibility';
import { Instructions } from './Instructions';
import { useGuidance } from './page-guidance';
import starImage from '../../../assets/star.svg';
import darkPanelPicture from '../../../assets/panel-dark.png';
import lightPanelPicture from '../../../assets/panel-light.png';
import './welcome.css';

function PermissionPage({ back }: { back: () => void }) {
  return (
    <>
      <div>
        <Instructions />
      </div>
      <div class="welcome-permission-actions">
        <button type="button" class="welcome-cta" onClick={() => void openAccessibilitySettings()}>
          Open System Settings
        </button>
        <button type="button" class="welcome-permission-back" onClick={back}>
          ← Back
        </button>
      </div>
    </>
  );
}

function WelcomeCard({ dismiss }: { dismiss: () => void }) {
  const { sidebar } = useLibrary();
  const { theme: shownTheme } = useStore(sidebar.store);
  const [watch] = useGuidance();
  const [{ enabled: launchAtLogin }, flip] = useLaunchAtLogin();
  const [showPermissionPage, setShowPermissionPage] = useState(false);
  // The user may have chosen another shortcut than the default.
  const [shortcutLabel, setShortcutLabel] = useState<string | null>(null);
  useEffect(() => {
    routes.app
      .getShortcut()
      .then((shortcut) => setShortcutLabel(shortcut.label))
      .catch(logFailure('Reading the shortcut'));
  }, []);

  const themeButton = (theme: 'light' | 'dark', label: string, icon: preact.JSX.Element) => (
    <button type="button" class={`welcome-theme-btn${shownTheme === theme ? ' active' : ''}`}
      onClick={() => {
        sidebar.chooseTheme(theme);
      }}>
      {icon}
      {label}
    </button>
  );

  if (showPermissionPage) return <PermissionPage back={() => setShowPermissionPage(false)} />;
  return (
    <>
      <div class="welcome-header">
        <img class="welcome-star" src={starImage} width={52} height={52} alt="Corvella" />
        <h1 class="welcome-title">Welcome to Corvella</h1>
        <p class="welcome-tagline">
          Your personal Corvella — organize, search, and paste prompts instantly from anywhere.
        </p>
      </div>
      <div class="welcome-screenshot-block">
        {/* The picture contrasts with the card: the dark panel on the light theme and back. */}
        <img class="welcome-screenshot" src={shownTheme === 'dark' ? lightPanelPicture : darkPanelPicture}
          alt="Spotlight Search" />
        <span class="welcome-screenshot-label">Spotlight Search</span>
      </div>
      <p class="welcome-shortcut-hint">{welcomeShortcutHint(undefined, shortcutLabel)}</p>
      {!watch.accessibilityGranted && (
        <button type="button" class="welcome-accessibility-card" onClick={() => setShowPermissionPage(true)}>
          <span class="accessibility-warning-sign">⚠</span>
          <span class="accessibility-card-lines">
            <span class="accessibility-card-title">{accessibilityInstructions().cardTitle}</span>
            <span class="accessibility-card-sub">{accessibilityInstructions().cardSub}</span>
          </span>
        </button>
      )}
      <div class="welcome-settings">
        <div class="welcome-setting-row">
          <span class="welcome-setting-label">Appearance</span>
          <div class="welcome-theme-picker">
            {themeButton('light', ' Light', <SunIcon size={14} />)}
            {themeButton('dark', ' Dark', <MoonIcon size={14} />)}
          </div>
        </div>
        <div class="welcome-setting-row">
          <span class="welcome-setting-text">
            <span class="welcome-setting-label">Launch at login</span>
            <span class="welcome-setting-sub">Start automatically when you log in</span>
          </span>
          <button type="button" role="switch" aria-checked={launchAtLogin} aria-label="Launch at login"
            class={`welcome-toggle${launchAtLogin ? ' on' : ''}`} onClick={() => void flip()}>
            <span class="welcome-toggle-knob" />
          </button>
        </div>
      </div>
      <button type="button" class="welcome-cta" onClick={dismiss}>
        Get Started
      </button>
    </>
  );
}

export function WelcomeScreen() {
  const [s, guidance] = useGuidance();
  if (!s.welcomeVisible) return null;
  return (
    // A press on the overlay itself does nothing on the page; in a frameless window it moves the window.
    <div class="welcome-overlay" {...drag}>
      <div class="welcome-card" role="dialog" aria-modal="true" aria-label="Welcome to Corvella">
        <WelcomeCard dismiss={guidance.dismissWelcome} />
      </div>
    </div>
  );
}
