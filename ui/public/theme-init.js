// Runs before any style or script: the window must never paint in the wrong theme.
// A file, not inline, so the content security policy can forbid inline script.
(function () {
  var theme = null;
  try {
    theme = localStorage.getItem('lumenark-theme');
  } catch (e) {}
  if (theme !== 'dark' && theme !== 'light') {
    theme = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  }
  document.documentElement.setAttribute('data-theme', theme);
})();
