#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test,
# skipping what is already installed. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins
    qt6-multimedia-dev qt6-svg-dev libtiff-dev libx11-dev libstb-dev
    postgresql-15
    fonts-dejavu-core fonts-liberation
    xvfb xauth x11-utils x11-xserver-utils xdotool trayer openbox imagemagick poppler-utils
    desktop-file-utils man-db dpkg-dev
    file lintian systemd
    qt6-httpserver-dev libpam0g-dev chromium chromium-driver
    # The e-mail jobs: SMTP and MIME (libcurl), header words and uuencode
    # (GMime); their tests' mail server (aiosmtpd) and certificate (openssl).
    libcurl4-openssl-dev libgmime-3.0-dev python3-aiosmtpd openssl
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
