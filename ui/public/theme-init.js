// Runs before any style or script: the window must never paint in the wrong theme.
// A file, not inline, so the content security policy can forbid inline script.
// The user's stored choice wins; without one, the desktop's style as the app
// handed it over (window.__corvellaDesktop), or else the browser's.
(function () {
  var theme = null;
  try {
    theme = localStorage.getItem('lumenark-theme');
  } catch (e) {}
  if (theme !== 'dark' && theme !== 'light') {
    var desktop = window.__corvellaDesktop;
    var scheme = desktop && desktop.colorScheme;
    if (scheme === 'dark' || scheme === 'light') theme = scheme;
    else theme = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  }
  document.documentElement.setAttribute('data-theme', theme);
})();
