#!/usr/bin/env bash
# Prints the reference's list of the errors that are not <Gateway>:<reason>
# (and of the silent returns), made from documented_errors.tsv beside it.  With
# --update, rewrites that list in doc/reference.md; with --check, exits 1 when
# doc/reference.md differs from the table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../doc/reference.md"
begin='<!-- generated from tests/catalogue/documented_errors.tsv by tests/catalogue/readme_table.sh; edit the table there -->'
end='<!-- end of the generated list -->'

block() {
  echo "$begin"
  echo "| gateway | identifiers | messages raised without an identifier (their start) | returns at once, without outputs, when |"
  echo "|---|---|---|---|"
  awk -F'\t' '
    /^#/ || NF < 3 { next }
    !($1 in seen) { seen[$1] = 1; order[++n] = $1 }
    $2 == "id" { ids[$1] = ids[$1] (ids[$1] == "" ? "" : ", ") "`" $3 "`" }
    $2 == "message" { msgs[$1] = msgs[$1] (msgs[$1] == "" ? "" : ", ") "\"" $3 "\"" }
    $2 == "silent" { silent[$1] = silent[$1] (silent[$1] == "" ? "" : ", ") "`" $3 "`" }
    $2 != "id" && $2 != "message" && $2 != "silent" { print "documented_errors.tsv: unknown kind " $2 > "/dev/stderr"; exit 1 }
    END { for (k = 1; k <= n; ++k) printf "| `%s` | %s | %s | %s |\n", order[k], ids[order[k]], msgs[order[k]], silent[order[k]] }
  ' "$here/documented_errors.tsv"
  echo "$end"
}

current() { awk -v b="$begin" -v e="$end" '$0 == b { on = 1 } on { print } $0 == e { on = 0 }' "$readme"; }

case "${1:-}" in
  --check)
    if ! diff <(block) <(current) >/dev/null; then
      echo "doc/reference.md: the list of documented errors differs from tests/catalogue/documented_errors.tsv; run tests/catalogue/readme_table.sh --update"
      exit 1
    fi ;;
  --update)
    grep -qxF "$begin" "$readme" || { echo "doc/reference.md has no generated list to update" >&2; exit 1; }
    new=$(block)
    awk -v b="$begin" -v e="$end" -v new="$new" '$0 == b { print new; skip = 1; next } $0 == e { skip = 0; next } !skip { print }' \
      "$readme" >"$readme.tmp" && mv "$readme.tmp" "$readme" ;;
  *) block ;;
esac
