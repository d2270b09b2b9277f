#!/usr/bin/env bash
# Runs a command inside a small virtual machine that has the ALSA sequencer:
# Debian's own kernel under QEMU, with this machine's root file system shared
# read-only (a RAM overlay on top makes it writable in the guest), so the
# guest runs this machine's programs. The current folder and a job folder are
# the same paths in the guest; what the command prints comes back, and its
# exit status is this script's.
#
#   tests/alsa/run-in-vm.sh [--memory MiB] [--timeout SECONDS] -- COMMAND [ARGS...]
#
# Needs qemu-system-x86, linux-image-amd64 and busybox-static. Uses KVM when
# /dev/kvm can be used and boots there, else software emulation (TCG). The
# uncompressed kernel and the initramfs are cached in $ORDO_VM_CACHE (default
# build/alsa-vm).
set -euo pipefail

memory=512
timeout=900
while [ $# -gt 0 ]; do
    case "$1" in
        --memory) memory="$2"; shift 2 ;;
        --timeout) timeout="$2"; shift 2 ;;
        --) shift; break ;;
        *) echo "run-in-vm: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: run-in-vm.sh [--memory MiB] [--timeout S] -- COMMAND..." >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
project="$(cd "$here/../.." && pwd)"
cache="${ORDO_VM_CACHE:-$project/build/alsa-vm}"
mkdir -p "$cache"

# Debian's kernel: the newest one whose modules are installed. The running
# kernel of this machine is another one, so uname -r says nothing here.
version=""
for dir in /lib/modules/*/; do
    name="$(basename "$dir")"
    [ -e "/boot/vmlinuz-$name" ] && version="$name"
done
[ -n "$version" ] || { echo "run-in-vm: no kernel in /boot with modules (install linux-image-amd64)" >&2; exit 2; }
command -v qemu-system-x86_64 >/dev/null || { echo "run-in-vm: install qemu-system-x86" >&2; exit 2; }
[ -x /bin/busybox ] && /bin/busybox --list | grep -x insmod >/dev/null ||
    { echo "run-in-vm: install busybox-static" >&2; exit 2; }

# The uncompressed kernel boots seconds sooner under emulation.
kernel="$cache/vmlinux-$version"
if [ ! -s "$kernel" ]; then
    python3 - "/boot/vmlinuz-$version" "$kernel.part" <<'PY'
import lzma, gzip, subprocess, sys
data = open(sys.argv[1], 'rb').read()
for magic, decompress in ((b'\xfd7zXZ\x00', lambda d: lzma.LZMADecompressor().decompress(d)),
                          (b'\x28\xb5\x2f\xfd', lambda d: subprocess.run(['zstd', '-dc'], input=d, capture_output=True).stdout),
                          (b'\x1f\x8b\x08', lambda d: gzip.GzipFile(fileobj=__import__('io').BytesIO(d)).read())):
    start = data.find(magic)
    while start >= 0:
        try:
            out = decompress(data[start:])
        except Exception:
            out = b''
        if out[:4] == b'\x7fELF':
            open(sys.argv[2], 'wb').write(out)
            sys.exit(0)
        start = data.find(magic, start + 1)
sys.exit('no ELF kernel inside ' + sys.argv[1])
PY
    mv "$kernel.part" "$kernel"
fi

# A tiny initramfs: static busybox, the modules that reach the host's file
# system, and an init that mounts it and runs the job.
initrd="$cache/initrd-$version.cpio.gz"
if [ ! -s "$initrd" ] || [ "$initrd" -ot "$here/guest-init.sh" ]; then
    staging="$(mktemp -d)"
    mkdir -p "$staging/bin" "$staging/modules"
    cp /bin/busybox "$staging/bin/busybox"
    for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet 9pnet_virtio \
        netfs fscache 9p overlay; do
        found="$(find "/lib/modules/$version/kernel" -name "$module.ko*" | head -n 1)"
        [ -n "$found" ] || continue # built into the kernel
        case "$found" in
            *.xz) xz -dc "$found" >"$staging/modules/$module.ko" ;;
            *.zst) zstd -qdc "$found" >"$staging/modules/$module.ko" ;;
            *) cp "$found" "$staging/modules/$module.ko" ;;
        esac
        echo "$module" >>"$staging/modules/order"
    done
    cp "$here/guest-init.sh" "$staging/init"
    chmod 755 "$staging/init"
    (cd "$staging" && find . | /bin/busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$initrd.part"
    mv "$initrd.part" "$initrd"
    rm -rf "$staging"
fi

job="$(mktemp -d "${TMPDIR:-/tmp}/ordo-vm.XXXXXX")"
chmod 755 "$job"
trap 'rm -rf "$job"' EXIT
{
    printf 'cd %q\n' "$PWD"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$job/command.sh"
echo "$job" >"$job/path"

boot() {
    local accel="$1"
    rm -f "$job/status" "$job/console.log"
    local cpu=(-cpu max)
    [ "$accel" = kvm ] && cpu=(-cpu host)
    timeout --kill-after=10 "$timeout" qemu-system-x86_64 \
        -accel "$accel" "${cpu[@]}" -machine q35 -m "$memory" -smp 1 \
        -nodefaults -no-user-config -nographic -no-reboot -nic none -monitor none \
        -serial "file:$job/console.log" \
        -kernel "$kernel" -initrd "$initrd" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init ordo.job=$job" \
        -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
        -fsdev local,id=job,path="$job",security_model=none,multidevs=remap \
        -device virtio-9p-pci,fsdev=job,mount_tag=job >/dev/null 2>"$job/qemu.log" || true
    [ -s "$job/status" ]
}

booted=no
if [ -w /dev/kvm ] && [ "${ORDO_VM_ACCEL:-auto}" != tcg ] && boot kvm; then
    booted=yes
fi
if [ "$booted" = no ] && [ "${ORDO_VM_ACCEL:-auto}" != kvm ] && boot tcg; then
    booted=yes
fi

[ -e "$job/stdout" ] && cat "$job/stdout"
[ -e "$job/stderr" ] && cat "$job/stderr" >&2

if [ "$booted" = no ]; then
    echo "run-in-vm: the virtual machine did not run the command (within ${timeout} s?)" >&2
    tail -n 20 "$job/qemu.log" "$job/console.log" >&2 2>/dev/null || true
    exit 125
fi

exit "$(cat "$job/status")"
