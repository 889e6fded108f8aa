#!/bin/sh
# Installs the Debian packages the build, the tests and the simulated device need; quiet when all is there.
set -e
# network-manager: the tests read keyfiles back with its nmcli --offline, no daemon needed.
packages="g++ clang libclang-rt-14-dev lld cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev libzmq3-dev cppzmq-dev libuv1-dev
  nlohmann-json3-dev qtbase5-dev libqt5serialport5-dev qtdeclarative5-dev
  libasound2-dev iproute2 util-linux socat python3 network-manager
  qml-module-qtquick2 qttools5-dev-tools
  qtbase5-dev-tools qtdeclarative5-dev-tools qml-module-qtquick-window2 qml-module-qtquick-controls
  qml-module-qtquick-controls2 qml-module-qtquick-dialogs qml-module-qtqml-models2 qml-module-qttest
  qml-module-qtquick-virtualkeyboard qtvirtualkeyboard-plugin xvfb x11-apps imagemagick"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
# Packages such as network-manager come with daemons: none may start on this machine while they
# are installed (the tests use only their command-line parts).
guard=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    guard=/usr/sbin/policy-rc.d
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
[ -z "$guard" ] || $SUDO rm -f "$guard"
