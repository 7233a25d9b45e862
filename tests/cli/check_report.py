#!/usr/bin/python3
"""Checks one report of velloran-cli: it validates against the schema, its summary counts agree
with its targets' outcomes, its exit status is the command's, a free-space target is the job's
only one and names its failed step exactly when it failed, and every expectation holds.

Usage: check_report.py SCHEMA REPORT EXIT_STATUS [EXPRESSION...]

EXIT_STATUS is "-" for the window's reports, which have none.

Each EXPRESSION is Python, evaluated with r (the report), t (its targets), f (the free_space
section of the free-space target, None when there is none) and b64 (base64's decoder); it must be
true. Prints what failed and exits 1.
"""
import base64
import json
import sys

import jsonschema


def main():
    schema_path, report_path = sys.argv[1], sys.argv[2]
    status = None if sys.argv[3] == "-" else int(sys.argv[3])
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    try:
        with open(report_path, "rb") as f:
            r = json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError) as error:
        print(f"no report to read: {error}")
        return 1
    problems = [f"schema: {e.message} at {list(e.absolute_path)}"
                for e in jsonschema.Draft202012Validator(schema).iter_errors(r)]
    if problems:
        print("\n".join(problems))
        return 1
    t = r["targets"]
    counts = {k: sum(1 for x in t if x["outcome"] == k)
              for k in ("complete", "may_survive", "refused", "failed")}
    for kind, count in counts.items():
        if r["summary"][kind] != count:
            problems.append(f"summary says {r['summary'][kind]} {kind}, targets say {count}")
    if r["summary"]["stopped"] != any(x["outcome"] == "stopped" for x in t):
        problems.append("summary and targets disagree about a stop")
    spaces = [x for x in t if x["kind"] == "free_space"]
    if spaces and len(t) != 1:
        problems.append(f"a free-space target among {len(t)} targets: the wipe is a job of its own")
    for x in spaces:
        if (x["free_space"]["failed_step"] is None) != (x["outcome"] != "failed"):
            problems.append(f"outcome {x['outcome']} with failed step {x['free_space']['failed_step']}")
    f = spaces[0]["free_space"] if spaces else None
    if r["summary"]["exit_status"] != status:
        problems.append(f"exit_status {r['summary']['exit_status']}, the command ended with {status}")
    for expression in sys.argv[4:]:
        try:
            ok = eval(expression, {"r": r, "t": t, "f": f, "b64": base64.b64decode})
        except Exception as error:  # an expectation that cannot even be evaluated failed too
            ok = False
            expression += f" ({type(error).__name__}: {error})"
        if not ok:
            problems.append(f"not true: {expression}")
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
