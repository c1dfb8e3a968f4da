#!/usr/bin/python3
"""Trains the Master's policy and value networks on the records mindi-selfplay wrote, and writes
their weights as C++ (src/ai/master_weights.inc) for ai/nets.cpp to run.

    train.py --stage policy --games FILE... --seed S --threads T --state DIR --out master_weights.inc
    train.py --stage value --games FILE... --seed S --threads T --state DIR --out master_weights.inc

The policy is trained first, on the Expert's games (the card it played); the value then, on the
games the policy plays alone, which are many (whether the team of the seat to lead won). Between
the two the state folder keeps the trained networks and the figures.

The features are the C++ code's (ai/nets.h): each record lists the features that are on, so the
first layer is an EmbeddingBag that sums its rows, which is what the C++ first layer does.
"""
import argparse
import os
import sys
import time

import numpy as np
import torch
from torch import nn

POLICY_INPUTS = 378
VALUE_INPUTS = 469
POLICY_SIZES = [POLICY_INPUTS, 128, 96, 52]
VALUE_SIZES = [VALUE_INPUTS, 128, 64, 1]

RECORD = np.dtype([("policy", "<u2", 96), ("value", "<u2", 80), ("legal", "<u8"), ("chosen", "u1"),
                   ("won", "u1"), ("cards_left", "u1"), ("source", "u1")])
assert RECORD.itemsize == 364, "mindi-selfplay writes records of 364 bytes"


class SumMlp(nn.Module):
    """Dense layers over features that are on: the first layer sums one row per feature."""

    def __init__(self, sizes):
        super().__init__()
        self.inputs = sizes[0]
        self.first = nn.EmbeddingBag(sizes[0] + 1, sizes[1], mode="sum", padding_idx=sizes[0])
        self.first_bias = nn.Parameter(torch.zeros(sizes[1]))
        self.rest = nn.ModuleList(nn.Linear(a, b) for a, b in zip(sizes[1:-1], sizes[2:]))
        with torch.no_grad():
            self.first.weight.mul_(0.05)
            self.first.weight[sizes[0]].zero_()

    def forward(self, on):
        x = self.first(on) + self.first_bias
        for layer in self.rest:
            x = layer(torch.relu(x))
        return x

    def layers(self):
        """Each layer as the C++ wants it: inputs x outputs, then the biases."""
        out = [(self.first.weight[: self.inputs].detach().numpy(), self.first_bias.detach().numpy())]
        for layer in self.rest:
            out.append((layer.weight.detach().numpy().T, layer.bias.detach().numpy()))
        return out


def features(column, inputs):
    x = torch.from_numpy(column.astype(np.int64))
    x[x == 0xFFFF] = inputs
    return x


def legal_mask(legal):
    bits = np.arange(52, dtype=np.uint64)
    return torch.from_numpy(((legal[:, None] >> bits[None, :]) & np.uint64(1)).astype(bool))


def train(model, batches, loss_of, epochs, lr, log):
    opt = torch.optim.Adam(model.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=epochs * len(batches))
    for epoch in range(epochs):
        total, n = 0.0, 0
        for batch in batches:
            opt.zero_grad()
            loss = loss_of(model, *batch)
            loss.backward()
            opt.step()
            sched.step()
            total += loss.item() * len(batch[0])
            n += len(batch[0])
        log(f"  epoch {epoch + 1}: training loss {total / n:.4f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stage", choices=["policy", "value"], required=True)
    ap.add_argument("--games", nargs="+", required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--epochs", type=int, default=4)
    ap.add_argument("--out", required=True)
    ap.add_argument("--command", default="train/run")
    args = ap.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    torch.use_deterministic_algorithms(True)
    rng = np.random.default_rng(args.seed)
    lines = []

    def log(text):
        print(text, flush=True)
        lines.append(text)

    data = np.concatenate([np.fromfile(f, dtype=RECORD) for f in args.games])
    if len(data) < 1000:
        sys.exit(f"train.py: only {len(data)} records; the networks need many thousand")
    # The last games are held out (records of one game stay together, so none of a held-out
    # game's positions was learnt).
    held = max(1000, len(data) // 20)
    test, data = data[-held:], data[:-held]
    log(f"{args.stage}: {len(data)} training records from {' '.join(os.path.basename(g) for g in args.games)}, {len(test)} held out")
    start = time.time()
    os.makedirs(args.state, exist_ok=True)
    saved = os.path.join(args.state, "networks.pt")

    def batches(*tensors, size=1024):
        perm = torch.from_numpy(rng.permutation(len(tensors[0])))
        return [tuple(t[perm[i:i + size]] for t in tensors) for i in range(0, len(perm), size)]

    policy, value = SumMlp(POLICY_SIZES), SumMlp(VALUE_SIZES)
    if args.stage == "policy":
        # The policy: the card the seat played, among those it could play.
        pol_x, pol_mask = features(data["policy"], POLICY_INPUTS), legal_mask(data["legal"])
        pol_y = torch.from_numpy(data["chosen"].astype(np.int64))

        def policy_loss(model, x, mask, y):
            logits = model(x).masked_fill(~mask, -1e9)
            return nn.functional.cross_entropy(logits, y)

        log("policy network " + " x ".join(map(str, POLICY_SIZES)))
        train(policy, batches(pol_x, pol_mask, pol_y), policy_loss, args.epochs, 2e-3, log)
        with torch.no_grad():
            tx, tm = features(test["policy"], POLICY_INPUTS), legal_mask(test["legal"])
            ty = torch.from_numpy(test["chosen"].astype(np.int64))
            logits = policy(tx).masked_fill(~tm, -1e9)
            acc = (logits.argmax(1) == ty).float().mean().item()
            nll = nn.functional.cross_entropy(logits, ty).item()
            choices = tm.sum(1).float().mean().item()
        log(f"  held out: plays the seat's card {100 * acc:.1f} % of the time (of {choices:.1f} cards "
            f"on average), loss {nll:.4f}")
        earlier = []
    else:
        state = torch.load(saved)
        policy.load_state_dict(state["policy"])
        earlier = state["lines"]
        # The value: whether the team of the seat to play won.
        val_x = features(data["value"], VALUE_INPUTS)
        val_y = torch.from_numpy(data["won"].astype(np.float32))

        def value_loss(model, x, y):
            return nn.functional.binary_cross_entropy_with_logits(model(x).squeeze(1), y)

        log("value network " + " x ".join(map(str, VALUE_SIZES)))
        train(value, batches(val_x, val_y), value_loss, args.epochs, 2e-3, log)
        with torch.no_grad():
            tx = features(test["value"], VALUE_INPUTS)
            ty = torch.from_numpy(test["won"].astype(np.float32))
            out = value(tx).squeeze(1)
            loss = nn.functional.binary_cross_entropy_with_logits(out, ty).item()
            acc = ((out > 0).float() == ty).float().mean().item()
            base = ty.mean().item()
            early = torch.from_numpy(test["cards_left"] > 32)
            acc_early = ((out[early] > 0).float() == ty[early]).float().mean().item()
        log(f"  held out: loss {loss:.4f}, tells the winner {100 * acc:.1f} % of the time "
            f"({100 * acc_early:.1f} % before the last eight tricks; wins {100 * base:.1f} %)")

    log(f"{args.stage}: trained in {time.time() - start:.0f} s on {args.threads} threads")
    lines[:0] = earlier
    torch.save({"policy": policy.state_dict(), "value": value.state_dict(), "lines": lines}, saved)

    def emit(name, sizes, model):
        parts = [f"constexpr int {name}_SIZES[] = {{{', '.join(map(str, sizes))}}};",
                 f"constexpr float {name}_WEIGHTS[] = {{"]
        flat = np.concatenate([np.concatenate([w.reshape(-1), b.reshape(-1)]) for w, b in model.layers()])
        row = []
        for v in flat:
            row.append(f"{v:.5g}f" if v != 0 else "0")
            if len(row) == 12:
                parts.append(",".join(row) + ",")
                row = []
        if row:
            parts.append(",".join(row) + ",")
        parts.append("};")
        return "\n".join(parts)

    def checks(name, model, column, inputs):
        # A few held-out positions with what torch made of them: the C++ test runs them again.
        x = features(column[:4], inputs)
        with torch.no_grad():
            y = model(x).numpy()
        rows = []
        for on, out in zip(x.numpy(), y):
            on = [str(v) for v in on if v != inputs]
            rows.append(f"{{{len(on)}, {{" + ",".join(on) + "}, {" + ",".join(f"{v:.6g}f" for v in out) + "}}")
        return (f"constexpr NetCheck<{len(y[0])}> {name}_CHECKS[] = {{\n" + ",\n".join(rows) + "};")

    with open(args.out, "w") as f:
        f.write("// The Master's networks, made by train/train.py; do not edit. Made by:\n")
        f.write(f"//   {args.command}\n")
        for line in lines:
            f.write(f"//   {line}\n")
        f.write("// clang-format off\n")
        f.write(emit("POLICY", POLICY_SIZES, policy) + "\n")
        f.write(emit("VALUE", VALUE_SIZES, value) + "\n")
        f.write(checks("POLICY", policy, test["policy"], POLICY_INPUTS) + "\n")
        f.write(checks("VALUE", value, test["value"], VALUE_INPUTS) + "\n")
        f.write("// clang-format on\n")
    log(f"wrote {args.out}")


if __name__ == "__main__":
    main()
