#!/usr/bin/env bash
# Makes docs/main_window.png: the program itself draws its main window on a virtual display, with
# a sample settings file, saves the picture and quits. With --screenshot the start asks the forum
# nothing about a sign-in: the window shows at once, signed out, under the caption "Velkora".
#   scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${VELKORA_BUILD_ROOT:-build}
output=${1:-docs/main_window.png}

cmake -S . -B "$root/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKORA_TESTS=OFF >/dev/null
cmake --build "$root/release" --target velkora

settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
# The settings file is GBK; the sample is written in UTF-8 and converted.
iconv -f UTF-8 -t GBK >"$settings/peiz.ini" <<'INI'
[记录]
贴吧=测试
时间=15000
楼数=8
内容=沙发分割线前排围观分割线<BR>路过，顶一下分割线
是否随机内容=假
INI

mkdir -p "$(dirname "$output")"
# The cookie store stays in the temporary directory too.
XDG_DATA_HOME="$settings" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$root/release/app/velkora" --settings-dir "$settings" --screenshot "$output"
echo "wrote $output"
