#!/usr/bin/env bash
# Validates the built LV2 bundle's Turtle files against the LV2 schemas (Debian's lv2-dev)
# with sord_validate (Debian's sordi), and checks what hosts read from them: the plug-in's
# class, its licence, no empty contact addresses, no whole numbers where floats belong and only
# whole numbers in integer parameters. It proves itself on a broken copy of the files.
#   validate_lv2_bundle.sh BUNDLE PLUGIN_URI
set -euo pipefail
bundle="$1"
uri="$2"
schemas=/usr/lib/lv2

if ! command -v sord_validate >/dev/null || [[ ! -f "$schemas/core.lv2/lv2core.ttl" ]]; then
  echo "sord_validate or the LV2 schemas are missing: run bash Tools/install-deps.sh" >&2
  exit 1
fi
shopt -s nullglob
ttl=("$bundle"/*.ttl)
if [[ ${#ttl[@]} -eq 0 ]]; then
  echo "no Turtle files in $bundle" >&2
  exit 1
fi

status=0
# sord_validate names the files it read; a count short of the schemas and the bundle's files
# means some were not read (a path split on its spaces reads nothing and reports no error).
schema_files=("$schemas"/*.lv2/*.ttl)
validate() {
  local out
  out=$(sord_validate "${schema_files[@]}" "$@" 2>&1) || { echo "$out" >&2; return 1; }
  grep -q "among $((${#schema_files[@]} + $#)) files" <<<"$out" || {
    echo "$out" >&2
    echo "sord_validate did not read all $# of: $*" >&2
    return 1
  }
}
if ! validate "${ttl[@]}"; then
  status=1
fi
# The check must fail on a broken copy: the bundle's files with dsp.ttl cut in the middle.
broken=$(mktemp -d)
trap 'rm -rf "$broken"' EXIT
cp "${ttl[@]}" "$broken/"
head -c "$(($(wc -c <"$bundle/dsp.ttl") / 2))" "$bundle/dsp.ttl" >"$broken/dsp.ttl"
if validate "$broken"/*.ttl 2>/dev/null; then
  echo "$bundle: sord_validate passed a cut dsp.ttl, so it checks nothing" >&2
  status=1
fi

fault() {
  echo "$bundle: $1" >&2
  status=1
}
dsp="$bundle/dsp.ttl"
grep -q $'^\ta lv2:SimulatorPlugin , doap:Project ;' "$dsp" || fault "the plug-in is not an lv2:SimulatorPlugin"
grep -qF "doap:license <$uri#license>" "$dsp" || fault "the plug-in has no licence"
! grep -q 'foaf:[a-z]* <>' "$dsp" || fault "an empty contact address"
# Numbers are floats, but an atom:Int parameter's bounds and choices are whole numbers.
python3 - "${ttl[@]}" <<'PY' || fault "a whole number where a float belongs, or a float in an atom:Int parameter"
import re, sys
number = re.compile(r"(?:lv2:(?:default|minimum|maximum)|rdf:value) (-?[0-9.eE+-]+)\s*[;.]?$", re.M)
bad = 0
for path in sys.argv[1:]:
    for block in open(path, encoding="utf-8").read().split(" .\n\n"):
        integer = "a lv2:Parameter" in block and "rdfs:range atom:Int ;" in block
        for value in number.findall(block):
            whole = re.fullmatch(r"-?[0-9]+", value) is not None
            if whole != integer:
                print(f"{path}: {value} in {block.split()[0]}", file=sys.stderr)
                bad += 1
sys.exit(1 if bad else 0)
PY
! sed -n '/lv2:extensionData/,/;/p' "$bundle/ui.ttl" | grep -q noUserResize ||
  fault "ui:noUserResize among the UI's extension data"
# Each parameter's scale points lie in its range (JUCE writes them as 0..1 fractions).
python3 - "$dsp" <<'PY' || fault "a scale point outside its parameter's range"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
bad = 0
for block in text.split(" .\n\n"):
    if "a lv2:Parameter" not in block or "lv2:scalePoint" not in block:
        continue
    low = float(re.search(r"lv2:minimum (\S+)", block).group(1).rstrip(";"))
    high = float(re.search(r"lv2:maximum (\S+)", block).group(1).rstrip(";"))
    values = [float(v) for v in re.findall(r"rdf:value (\S+) ;", block)]
    bad += not values or min(values) != low or max(values) != high
sys.exit(1 if bad else 0)
PY

exit $status
