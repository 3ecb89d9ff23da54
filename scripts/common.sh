# Shared by the scripts: installs what the build needs when it is missing.
# Debian packages only; run as root (or with sudo available).

KESTROVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kestrova_install_packages() {
    local wanted=("$@") missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What every build needs: the README's Install section lists exactly these (a test compares).
KESTROVA_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libjpeg62-turbo-dev liblcms2-dev
    libpng-dev libwebp-dev libheif-dev libtiff-dev libgif-dev libjxl-dev help2man
)
# What the window needs to look right when run here: fonts and Qt's own translations.
KESTROVA_RUN_PACKAGES=(fonts-dejavu-core fonts-liberation2 qt6-translations-l10n)
# What the tests need besides.
KESTROVA_TEST_PACKAGES=(libgtest-dev libjxl-tools)
