# Helpers of the end-to-end scripts that need the private Dovecot, sourced after tests/e2e/common.sh
# with `here` set to the sourcing script's folder and `work` its temporary folder.

dovecot_script="$here/../dovecot/server.sh"

# A port free on 127.0.0.1 and ::1 (Dovecot listens on both).
free_dovecot_port() {
  node -e '
    const net = require("net");
    const a = net.createServer().listen(0, "127.0.0.1", () => {
      const port = a.address().port;
      const b = net.createServer().once("error", () => { a.close(); process.exit(1); }).listen(port, "::1", () => {
        console.log(port); a.close(); b.close();
      });
    });'
}
accepts() { node -e 'require("net").connect(Number(process.argv[1]), "127.0.0.1").on("connect", () => process.exit(0)).on("error", () => process.exit(1))' "$1"; }

# Starts the server in "$work/dovecot" and sets `imap_port` and SSL_CERT_FILE (its test CA). A port
# lost to another process between the probe and Dovecot's bind makes the start fail, and another is
# tried. The caller's trap on EXIT calls stop_private_dovecot.
start_private_dovecot() {
  local port try
  # Dovecot's own users read its folder: the path to it must be open to them.
  chmod 755 "$work"
  mkdir -p "$work/dovecot"
  imap_port=
  for ((try = 0; try < 5 && ${#imap_port} == 0; try++)); do
    port=$(free_dovecot_port) || continue
    if bash "$dovecot_script" start "$work/dovecot" "$port" >>"$work/dovecot-start.log" 2>&1 && wait_for 100 accepts "$port"; then
      imap_port=$port
    else
      bash "$dovecot_script" stop "$work/dovecot" || true
    fi
  done
  [ -n "$imap_port" ] || fail "Dovecot did not start"
  export SSL_CERT_FILE="$work/dovecot/ca.pem"
}
stop_private_dovecot() { bash "$dovecot_script" stop "$work/dovecot" || true; }

# Stores the message on standard input into the folder $2 of the user $1.
save_mail() { bash "$dovecot_script" save "$work/dovecot" "$1" "$2" || fail "could not store a message in $2"; }
