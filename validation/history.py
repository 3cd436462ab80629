"""The dated history of every requirement's criterion and range, read from
git: each commit that changed validation/requirements.toml, and for each
requirement what it changed (the criterion, the tolerance, the range, the
source) with the commit's date.  A requirement is "as first written" only
where no later commit changed any of these."""
import subprocess
import tomllib

PATH = "validation/requirements.toml"
# The fields whose change is a change of what a requirement accepts.
FIELDS = ("criterion", "tolerance", "tolerance_model", "tolerance_relative", "max_t_C", "max_xv", "range",
          "validated_range", "source")


def _git(source, *args):
    r = subprocess.run(["git", "-C", source, *args], capture_output=True)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode("utf-8", "replace").strip() or f"git {args[0]} failed")
    return r.stdout


def _short(v):
    text = str(v)
    return text if len(text) <= 90 else text[:87] + "..."


def requirements_history(source, current):
    """{"requirements": {id: {"events": [{date, commit, change}], "unchanged": bool}},
    "commits": n} from the oldest commit on; the working tree's file, where
    it differs from HEAD, is the last event ("uncommitted").  {"error": ...}
    where git cannot answer (a copy of the sources without history)."""
    try:
        log = _git(source, "log", "--reverse", "--format=%H %cs", "--", PATH).decode().split("\n")
    except (OSError, RuntimeError) as e:
        return {"error": str(e)}
    commits = [line.split() for line in log if line.strip()]
    if not commits:
        return {"error": f"no commit holds {PATH}"}
    versions = []
    for commit, date in commits:
        try:
            versions.append((commit, date, tomllib.loads(_git(source, "show", f"{commit}:{PATH}").decode())))
        except (RuntimeError, tomllib.TOMLDecodeError, UnicodeDecodeError):
            continue
    if versions and {r["id"]: r for r in versions[-1][2].get("requirement", [])} != \
            {r["id"]: r for r in current.get("requirement", [])}:
        versions.append(("uncommitted", "uncommitted", current))
    out = {}
    previous = {}
    for commit, date, data in versions:
        now = {r["id"]: r for r in data.get("requirement", [])}
        for rid, req in now.items():
            h = out.setdefault(rid, {"events": [], "unchanged": True})
            if rid not in previous:
                h["events"].append({"date": date, "commit": commit, "change": "first written: criterion "
                                    + _short(req.get("criterion", "")) + "; range " + _short(req.get("range", ""))})
                continue
            old = previous[rid]
            diffs = [f"{k}: {_short(old.get(k))} -> {_short(req.get(k))}" for k in FIELDS if old.get(k) != req.get(k)]
            if diffs:
                h["unchanged"] = False
                h["events"].append({"date": date, "commit": commit, "change": "; ".join(diffs)})
        for rid in set(previous) - set(now):
            if rid in out:
                out[rid]["events"].append({"date": date, "commit": commit, "change": "removed"})
        previous = now
    for rid in list(out):
        if rid not in {r["id"] for r in current.get("requirement", [])}:
            del out[rid]
    return {"requirements": out, "commits": len(commits)}
