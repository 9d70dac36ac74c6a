// The page tests' report: one line a check, "ok" or "FAIL", and the number
// of failures for the exit status.
let failures = 0;

export function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) ++failures;
  return ok;
}

export function failure_count() { return failures; }
