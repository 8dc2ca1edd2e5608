#!/usr/bin/env bash
# A private Dovecot for the mail tests, in a folder of its own, over implicit TLS on loopback.
#   server.sh start DIR PORT   makes a test CA, the server's certificate (localhost, 127.0.0.1, ::1),
#                              a certificate for another host (wrong.example), the users alice, bob and
#                              carol (passwords alice-secret, b"o\b-secret and contraseña-secreta), and
#                              starts imaps on PORT
#   server.sh stop DIR
#   server.sh certs DIR                         only the test CA and the certificates, for the tests'
#                                               own servers
#   server.sh save DIR USER FOLDER < message    stores one message (the folder is created if needed)
#   server.sh doveadm DIR ARGS...               any doveadm command against this server
# Tests trust the CA with SSL_CERT_FILE=DIR/ca.pem.
set -euo pipefail
cmd=$1
dir=$2
conf="$dir/dovecot.conf"

make_certs() {
  cd "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvel Test CA" \
    -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  leaf() {  # name subject-alt-names
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" \
      -out "$1.pem" 2>/dev/null
  }
  leaf localhost "DNS:localhost,IP:127.0.0.1,IP:::1"
  leaf wrong.example "DNS:wrong.example"
  cd - >/dev/null
}

case "$cmd" in
start)
  port=$3
  mkdir -p "$dir/run" "$dir/state" "$dir/mail"
  chmod 755 "$dir"
  make_certs
  # bob's password needs quoting, carol's goes as a literal (8-bit bytes).
  printf '%s\n' 'alice:{PLAIN}alice-secret::::::' 'bob:{PLAIN}b"o\b-secret::::::' \
    'carol:{PLAIN}contraseña-secreta::::::' > "$dir/passwd"
  chown 65534:65534 "$dir/mail"
  cat > "$conf" <<CONF
protocols = imap
listen = 127.0.0.1, ::1
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
ssl = required
ssl_cert = <$dir/localhost.pem
ssl_key = <$dir/localhost.key
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = no
auth_mechanisms = plain
auth_failure_delay = 0
default_internal_user = dovecot
default_login_user = dovenull
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=65534 gid=65534 home=$dir/mail/%u
}
mail_location = maildir:$dir/mail/%u:LAYOUT=fs
namespace inbox {
  inbox = yes
  separator = /
  mailbox Junk {
    special_use = \\Junk
    auto = create
  }
}
# Login processes stay and serve many connections, and an IMAP process waits ready.
service imap-login {
  service_count = 0
  process_min_avail = 1
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
service imap {
  process_min_avail = 2
}
CONF
  dovecot -c "$conf"
  ;;
stop)
  doveadm -c "$conf" stop 2>/dev/null || true
  ;;
certs)
  mkdir -p "$dir"
  make_certs
  ;;
save)
  user=$3
  folder=$4
  if [ "$folder" != INBOX ]; then doveadm -c "$conf" mailbox create -u "$user" "$folder" 2>/dev/null || true; fi
  doveadm -c "$conf" save -u "$user" -m "$folder"
  ;;
doveadm)
  shift 2
  doveadm -c "$conf" "$@"
  ;;
*)
  echo "usage: server.sh start|stop|save|doveadm DIR ..." >&2
  exit 2
  ;;
esac
