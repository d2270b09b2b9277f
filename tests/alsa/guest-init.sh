#!/bin/busybox sh
# The first process of the ALSA test machine: mounts this machine's root
# (shared read-only by run-in-vm.sh) under a RAM overlay, and runs the job's
# command there. Static busybox only: every dynamic program costs a few
# hundred milliseconds to start under emulation.
/bin/busybox mkdir -p /proc /sys /dev /host /job /mnt
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sys /sys
/bin/busybox mount -t devtmpfs dev /dev

for module in $(/bin/busybox cat /modules/order); do
    /bin/busybox insmod "/modules/$module.ko" 2>/dev/null
done

job="$(/bin/busybox sed -n 's/.*ordo\.job=\([^ ]*\).*/\1/p' /proc/cmdline)"
/bin/busybox mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=262144,cache=loose hostroot /host
/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none job /job
/bin/busybox mount -t tmpfs -o size=75% tmp /mnt
/bin/busybox mkdir -p /mnt/upper /mnt/work /mnt/root
/bin/busybox mount -t overlay overlay -o lowerdir=/host,upperdir=/mnt/upper,workdir=/mnt/work /mnt/root

root=/mnt/root
/bin/busybox mount -t proc proc "$root/proc"
/bin/busybox mount -t sysfs sys "$root/sys"
/bin/busybox mount -t devtmpfs dev "$root/dev"
/bin/busybox mkdir -p "$root/dev/pts" "$root/dev/shm"
/bin/busybox mount -t devpts devpts "$root/dev/pts"
/bin/busybox mount -t tmpfs shm "$root/dev/shm"
/bin/busybox mount -t tmpfs run "$root/run"
/bin/busybox ln -sf /proc/self/fd "$root/dev/fd"
/bin/busybox mkdir -p "$root$job"
/bin/busybox mount --bind /job "$root$job"

/bin/busybox chroot "$root" /bin/sh -c "HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    /bin/bash $job/command.sh >$job/stdout 2>$job/stderr; echo \$? >$job/status"

/bin/busybox sync
/bin/busybox poweroff -f
