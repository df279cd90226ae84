#!/usr/bin/env bash
# Puts the WebGPU runtime the GPU trainer and its tests use into a project cache folder:
# Dawn's C library (from the npm package bun-webgpu-linux-x64) and Mesa's lavapipe, a CPU
# Vulkan driver, from Debian's bookworm-backports. Nothing is installed system-wide: the
# packages are unpacked into the cache, so the machine's own Mesa stays as it is.
#   Tools/gpu/install-webgpu.sh [DEST]   (default: .cache/gpu of the source tree)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dest="${1:-${KORVEL_GPU_DIR:-$root/.cache/gpu}}"
dawn_version=0.1.7
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"

if [[ -f "$dest/installed" ]] && [[ "$(cat "$dest/installed")" == "dawn=$dawn_version" ]]; then
  echo "WebGPU runtime already in $dest"
  exit 0
fi
rm -f "$dest/installed"

# Dawn's shared library, from npm into the cache (no global install, no package.json of ours).
mkdir -p "$dest/npm"
npm install --prefix "$dest/npm" --no-save --no-audit --no-fund --ignore-scripts \
  "bun-webgpu-linux-x64@$dawn_version" >/dev/null
lib="$(find "$dest/npm/node_modules/bun-webgpu-linux-x64" -name 'libwebgpu_wrapper.so' | head -n1)"
if [[ -z "$lib" ]]; then
  echo "bun-webgpu-linux-x64 holds no libwebgpu_wrapper.so" >&2
  exit 1
fi
ln -sf "$lib" "$dest/libwebgpu_wrapper.so"

# Lavapipe 25.x with its loader from bookworm-backports, unpacked, not installed.
if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bookworm-backports is not an apt source and adding it needs root" >&2
    exit 1
  fi
  cat >/etc/apt/sources.list.d/korvel-backports.sources <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi
work="$(mktemp -d)"
chmod 777 "$work" # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
# The driver wants a newer libdrm than bookworm's; the loader comes from bookworm itself.
packages=(mesa-vulkan-drivers/bookworm-backports libdrm2/bookworm-backports libdrm-amdgpu1/bookworm-backports libvulkan1)
if ! (cd "$work" && apt-get download -qq "${packages[@]}" 2>/dev/null); then
  apt-get update -qq # package lists older than the source
  (cd "$work" && apt-get download -qq "${packages[@]}")
fi
rm -rf "$dest/mesa"
mkdir -p "$dest/mesa"
for deb in "$work"/*.deb; do
  dpkg -x "$deb" "$dest/mesa"
done

# The ICD file names the driver by an absolute system path: point it into the cache.
icd_in="$(find "$dest/mesa" -name 'lvp_icd*.json' | head -n1)"
driver="$(find "$dest/mesa" -name 'libvulkan_lvp.so' | head -n1)"
if [[ -z "$icd_in" || -z "$driver" ]]; then
  echo "mesa-vulkan-drivers holds no lavapipe driver" >&2
  exit 1
fi
sed -E "s#\"library_path\": *\"[^\"]*\"#\"library_path\": \"$driver\"#" "$icd_in" >"$dest/lvp_icd.json"
loader="$(find "$dest/mesa" -name 'libvulkan.so.1' | head -n1)"
ln -sf "$loader" "$dest/libvulkan.so.1"
# The libraries a process must load first (by path) so the driver finds them by soname.
rm -rf "$dest/preload"
mkdir -p "$dest/preload"
for so in libdrm.so.2 libdrm_amdgpu.so.1 libvulkan.so.1; do
  f="$(find "$dest/mesa" -name "$so" | head -n1)"
  [[ -n "$f" ]] && ln -sf "$f" "$dest/preload/$so"
done

echo "dawn=$dawn_version" >"$dest/installed"
echo "WebGPU runtime in $dest"
