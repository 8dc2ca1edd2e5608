# The same steps as the bench's own client, through Python's imaplib: connect over TLS, log in,
# LIST, EXAMINE every folder given, LOG OUT. Prints the median time of one round in seconds.
import imaplib
import ssl
import statistics
import sys
import time

port, cafile, rounds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
folders = sys.argv[4:]
context = ssl.create_default_context(cafile=cafile)
times = []
for _ in range(rounds):
    start = time.perf_counter()
    imap = imaplib.IMAP4_SSL("localhost", port, ssl_context=context)
    imap.login("alice", "alice-secret")
    imap.list('""', "*")
    for folder in folders:
        imap.select('"' + folder + '"', readonly=True)
    imap.logout()
    times.append(time.perf_counter() - start)
print(statistics.median(times))
